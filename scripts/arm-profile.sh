#!/usr/bin/env bash
# Where the instructions of one bench scenario go on an ARM target, function by function:
# the per-frame view behind scripts/perf-figures.sh. The bench host plays the scenario for
# 4 s and for 2 s under qemu-user with a block-counting plugin (tests/perf/BlockCountPlugin.c);
# each block's instructions go to the function it starts in, and the difference of the two
# runs divided by the 96,000 frames between them is printed per function, largest first.
# A profile to read, never a pass/fail test; its total matches perf-figures to within the
# blocks qemu leaves early.
#
#   scripts/arm-profile.sh aarch64|armhf SCENARIO [--notes N] [--top N] [--build-root DIR]
#
# SCENARIO: full, effects-off, idle or silent. --build-root DIR plays DIR/<preset>/spoolcraft.so
# (default: this checkout's build/, built first when missing). Environment: SPOOLCRAFT_SIMD is
# passed on (plain profiles the reference path); SPOOLCRAFT_PERF_CONTENT as for perf-figures.
#
# The plugin needs qemu's plugin header, which Debian ships only in qemu's source package:
# the first run fetches that source (matching the installed qemu-user) with an apt state of
# its own, so the machine's apt configuration stays as it is, and builds the plugin into
# ${XDG_CACHE_HOME:-$HOME/.cache}/spoolcraft-arm-profile.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
usage() {
    echo "usage: scripts/arm-profile.sh aarch64|armhf full|effects-off|idle|silent [--notes N] [--top N] [--build-root DIR]" >&2
    exit 2
}
(($# >= 2)) || usage
preset="$1" scenario="$2"
shift 2
case "$preset" in aarch64 | armhf) ;; *) usage ;; esac
case "$scenario" in full | effects-off | idle | silent) ;; *) usage ;; esac
notes=40 top=40 buildRoot="$root/build"
while (($#)); do
    case "$1" in
    --notes) (($# >= 2)) || usage; notes="$2"; shift 2 ;;
    --top) (($# >= 2)) || usage; top="$2"; shift 2 ;;
    --build-root) (($# >= 2)) || usage; buildRoot="$(cd "$2" && pwd)"; shift 2 ;;
    *) usage ;;
    esac
done

source scripts/ensure-packages.sh
ensure_packages "${SPOOLCRAFT_BUILD_PACKAGES[@]}" qemu-user gcc pkg-config libglib2.0-dev dpkg-dev python3 || exit 1

case "$preset" in
aarch64) qemu=qemu-aarch64 triplet=aarch64-linux-gnu sysroot="$root/build/sysroots/bullseye-arm64/usr/aarch64-linux-gnu" ;;
armhf) qemu=qemu-arm triplet=arm-linux-gnueabihf sysroot="$root/build/sysroots/bullseye-armhf/usr/arm-linux-gnueabihf" ;;
esac

# --- the plugin ---------------------------------------------------------------------------
qemuVersion="$(dpkg-query -W -f='${source:Version}' qemu-user)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/spoolcraft-arm-profile/qemu-${qemuVersion//:/_}"
plugin="$cache/libblockcount.so"
source="$root/tests/perf/BlockCountPlugin.c"
if [[ ! -f "$cache/qemu-plugin.h" ]]; then
    echo "== fetching qemu's plugin header (once) into $cache" >&2
    work="$cache/fetch"
    rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/cache" "$work/parts" "$work/src"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$file" ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file"
    done >"$work/sources.list"
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/ && !/(^|\n)Enabled:[[:space:]]*no/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
    done >"$work/parts/src.sources"
    apt=(apt-get -q -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
        -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "APT::Sandbox::User=$(id -un)")
    "${apt[@]}" update >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
    (cd "$work/src" && { "${apt[@]}" source --download-only "qemu=$qemuVersion" ||
        "${apt[@]}" source --download-only qemu; }) >>"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
    tar -xJf "$work"/src/qemu_*.orig.tar.xz -C "$work" --wildcards '*/include/qemu/qemu-plugin.h'
    cp "$work"/qemu-*/include/qemu/qemu-plugin.h "$cache/qemu-plugin.h"
    rm -rf "$work"
fi
if [[ ! -f "$plugin" || "$source" -nt "$plugin" ]]; then
    # shellcheck disable=SC2046  # pkg-config prints several words
    gcc -shared -fPIC -O2 -I"$cache" $(pkg-config --cflags glib-2.0) "$source" -o "$plugin.tmp" \
        $(pkg-config --libs glib-2.0)
    mv "$plugin.tmp" "$plugin"
fi

# --- the runs -----------------------------------------------------------------------------
module="$buildRoot/$preset/spoolcraft.so"
host="$root/build/$preset/tests/perf/spoolcraft-bench"
if [[ ! -x "$host" || ! -f "$module" ]]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j4 --target spoolcraft-bench spoolcraft >/dev/null
fi
content="${SPOOLCRAFT_PERF_CONTENT:-$root/build/perf-content}"
if [[ ! -f "$content/Content/tapes.txt" ]]; then
    cmake --preset release >/dev/null && cmake --build --preset release -j4 --target spoolcraft-tapes >/dev/null
    build/release/tools/spoolcraft-tapes synth "$content" >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for seconds in 4 2; do
    # The guest's loader reports where every object lands; the plugin writes the blocks.
    LD_DEBUG=files "$qemu" -L "$sysroot" -plugin "$plugin,out=$work/blocks-$seconds" \
        "$host" "$module" "$scenario" "$seconds" --notes "$notes" --folder "$content" \
        >"$work/log-$seconds" 2>&1 &
done
wait
for seconds in 4 2; do [[ -s "$work/blocks-$seconds" ]] || { cat "$work/log-$seconds" >&2; exit 1; }; done

python3 - "$work" "$triplet-nm" "$sysroot" "$top" <<'PY'
import bisect, os, re, subprocess, sys
work, nm, sysroot, top = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
frames = 96000

def objects(log):
    found, name = [], None
    for line in open(log, errors="replace"):
        m = re.search(r"file=(\S+) \[0\];\s+generating link map", line)
        if m: name = m.group(1)
        m = re.search(r"base: 0x([0-9a-f]+)\s+size: 0x([0-9a-f]+)", line)
        if m and name:
            found.append((name, int(m.group(1), 16), int(m.group(2), 16)))
            name = None
    return found

symbolCache = {}
def symbols(name):
    if name in symbolCache: return symbolCache[name]
    path = name if os.path.exists(name) else None
    if path is None:
        for d in ("lib", "usr/lib", "."):
            p = os.path.join(sysroot, d, os.path.basename(name))
            if os.path.exists(p): path = p; break
    starts, names = [], []
    if path:
        for flags in (["-C", "-n", "--defined-only"], ["-C", "-n", "-D", "--defined-only"]):
            out = subprocess.run([nm] + flags + [path], capture_output=True, text=True).stdout
            rows = []
            for line in out.splitlines():
                parts = line.split(" ", 2)
                if len(parts) == 3 and parts[1].lower() in "tw":
                    rows.append((int(parts[0], 16), parts[2]))
            if rows:
                rows.sort()
                starts = [r[0] for r in rows]; names = [r[1] for r in rows]
                break
    symbolCache[name] = (starts, names)
    return starts, names

def profile(seconds):
    objs = objects(os.path.join(work, "log-%d" % seconds))
    totals = {}
    for line in open(os.path.join(work, "blocks-%d" % seconds)):
        pc, insns, runs = line.split()
        pc = int(pc, 16); count = int(insns) * int(runs)
        label = "(host program, loader or qemu)"
        for name, base, size in objs:
            if base <= pc < base + size:
                starts, names = symbols(name)
                i = bisect.bisect_right(starts, pc - base) - 1
                label = "%s: %s" % (os.path.basename(name), names[i] if i >= 0 else "?")
                break
        totals[label] = totals.get(label, 0) + count
    return totals

long, short = profile(4), profile(2)
rows = sorted(((long.get(k, 0) - short.get(k, 0)) / frames, k) for k in set(long) | set(short))
total = sum(v for v, _ in rows)
print("%9.1f  per frame, all functions" % total)
for value, label in reversed(rows[-top:]):
    if abs(value) >= 0.05: print("%9.1f  %s" % (value, label[:160]))
PY
