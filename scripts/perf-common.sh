# Shared by the measuring scripts (perf-figures.sh, block-costs.sh), sourced from the checkout's
# root with $jobs set: the ARM counter, the ARM sysroots and building a preset's targets.

# The ARM counter: ARM_INSN_COUNT, else ../shared/tools/arm-insn-count beside the checkout or
# one level further up for a worktree; empty when there is none.
findArmCounter() {
    local candidate
    if [[ -n "${ARM_INSN_COUNT:-}" ]]; then
        echo "$ARM_INSN_COUNT"
        return
    fi
    for candidate in "$root/../shared/tools/arm-insn-count" "$root/../../shared/tools/arm-insn-count"; do
        [[ -x "$candidate" ]] && { echo "$candidate"; return; }
    done
}

sysroot() {
    case "$1" in
    aarch64) echo "$root/build/sysroots/bullseye-arm64/usr/aarch64-linux-gnu" ;;
    armhf) echo "$root/build/sysroots/bullseye-armhf/usr/arm-linux-gnueabihf" ;;
    esac
}

# build PRESET TARGET...: configures (quick, and it picks up test folders added since the last
# time) and builds only those targets.
build() {
    local preset="$1"
    shift
    [[ "$preset" == release || -d build/sysroots ]] || scripts/fetch-sysroots.sh > /dev/null
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" -j"$jobs" --target "$@" > /dev/null
}

# The demo content the figures are counted on (SPOOLCRAFT_PERF_CONTENT, else build/perf-content,
# written by the native tape writer when missing) into $content, and the folder for the raw
# counts (SPOOLCRAFT_PERF_KEEP, else a temporary one removed at exit) into $work.
prepareContentAndWork() {
    content="${SPOOLCRAFT_PERF_CONTENT:-$root/build/perf-content}"
    if [[ ! -f "$content/Content/tapes.txt" ]]; then
        echo "== writing the demo content into $content" >&2
        build/release/tools/spoolcraft-tapes synth "$content" > /dev/null
    fi
    if [[ -n "${SPOOLCRAFT_PERF_KEEP:-}" ]]; then
        work="$SPOOLCRAFT_PERF_KEEP"
        mkdir -p "$work"
    else
        work="$(mktemp -d)"
        trap 'rm -rf "$work"' EXIT
    fi
}
