/* A qemu-user TCG plugin that counts how often every translated block runs, for
 * scripts/arm-profile.sh. At exit it writes one line per block, "PC INSNS RUNS" in hex,
 * decimal and decimal, into the file named by its "out=" argument; the script maps the
 * PCs to the plug-in's functions. The counters are plain inline adds: the bench host
 * renders on one thread, and a profile needs no exact count across threads. */
#include <glib.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

typedef struct {
    uint64_t pc;
    uint64_t insns;
    uint64_t runs;
} Block;

static GMutex blocksLock;
static GHashTable* blocks; /* (pc ^ insns << 48) -> Block*; a block is retranslated at times */
static char* outPath;

static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    const uint64_t pc = qemu_plugin_tb_vaddr(tb);
    const uint64_t insns = qemu_plugin_tb_n_insns(tb);
    const uint64_t key = pc ^ (insns << 48);
    g_mutex_lock(&blocksLock);
    Block* block = g_hash_table_lookup(blocks, &key);
    if (block == NULL) {
        uint64_t* stored = g_new(uint64_t, 1);
        *stored = key;
        block = g_new0(Block, 1);
        block->pc = pc;
        block->insns = insns;
        g_hash_table_insert(blocks, stored, block);
    }
    g_mutex_unlock(&blocksLock);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &block->runs, 1);
}

static void onExit(qemu_plugin_id_t id, void* unused) {
    FILE* out = fopen(outPath, "w");
    if (out == NULL) {
        qemu_plugin_outs("block-count plugin: cannot write its output file\n");
        return;
    }
    GHashTableIter it;
    gpointer key, value;
    g_mutex_lock(&blocksLock);
    g_hash_table_iter_init(&it, blocks);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        const Block* block = value;
        if (block->runs != 0)
            fprintf(out, "%" PRIx64 " %" PRIu64 " %" PRIu64 "\n", block->pc, block->insns, block->runs);
    }
    g_mutex_unlock(&blocksLock);
    fclose(out);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "out=", 4) == 0) outPath = g_strdup(argv[i] + 4);
    if (outPath == NULL) {
        fprintf(stderr, "block-count plugin: give it out=FILE\n");
        return -1;
    }
    blocks = g_hash_table_new(g_int64_hash, g_int64_equal);
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
