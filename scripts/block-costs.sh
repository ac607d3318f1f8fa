#!/usr/bin/env bash
# Counts what every block of a scripted performance costs (tests/perf/BlockScript.h: a chord
# in one block, held notes, a program change, every parameter moved, a state chunk, a
# steal, all notes off, a played passage), played by tests/perf/spoolcraft-blocks through
# the built plug-in, and prints per phase the costliest block and its ratio to the steady
# full-load block (the median held block). These are measurements to read, never tests.
#
#   scripts/block-costs.sh [release|aarch64|armhf ...]       default: all three
#
# release (x86-64): callgrind Ir of every block (each block collected and dumped on its
#   own), the same for FluidSynth playing the same script with FluidR3_GM, ns per block
#   natively (the shortest of 5 plays) and the memory pages every block writes.
# aarch64, armhf: guest instructions through arm-insn-count. One block's count is the
#   difference of two runs that stop after it and after the block before; that is done for
#   the first three blocks of every phase, x86-64's costliest block of every phase and
#   three steady blocks. The means of the passage and of the parameter moves come from the
#   difference of runs that stop at the phase's ends.
#
# Environment: ARM_INSN_COUNT, SPOOLCRAFT_JOBS (default 4), SPOOLCRAFT_PERF_CONTENT and
# SPOOLCRAFT_PERF_KEEP as for scripts/perf-figures.sh; SPOOLCRAFT_SOUNDFONT (default
# /usr/share/sounds/sf2/FluidR3_GM.sf2).
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${SPOOLCRAFT_JOBS:-4}"
soundFont="${SPOOLCRAFT_SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}"
presets=()
for arg in "$@"; do
    case "$arg" in
    release | aarch64 | armhf) presets+=("$arg") ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "block-costs: unknown preset: $arg" >&2; exit 2 ;;
    esac
done
((${#presets[@]})) || presets=(release aarch64 armhf)

source scripts/ensure-packages.sh
ensure_packages "${SPOOLCRAFT_BUILD_PACKAGES[@]}" valgrind qemu-user || exit 1
source scripts/perf-common.sh
counter="$(findArmCounter)"
build release spoolcraft-tapes spoolcraft-blocks spoolcraft
for preset in "${presets[@]}"; do build "$preset" spoolcraft-blocks spoolcraft; done

prepareContentAndWork

native=build/release/tests/perf/spoolcraft-blocks
"$native" --list > "$work/script"
lastBlock=$(($(wc -l < "$work/script") - 1))
# firstOf PHASE: the index of the phase's first block.
firstOf() { awk -v p="$1" '$2 == p && $3 == 0 { print $1; exit }' "$work/script"; }
lastOf() { awk -v p="$1" '$2 == p { last = $1 } END { print last }' "$work/script"; }
summary() { "$native" summary "$@"; echo; }

# callgrindBlocks OUT ARGS...: Ir of every block, one line per block.
callgrindBlocks() {
    local out="$1" dumps
    shift
    dumps="$(mktemp -d "$work/dumps.XXXX")"
    valgrind --tool=callgrind --collect-atstart=no --dump-instr=no --callgrind-out-file="$dumps/cg" \
        "$native" "$@" --measure callgrind > /dev/null 2> "$dumps/log" || { cat "$dumps/log" >&2; return 1; }
    for ((i = 1; i <= lastBlock + 1; ++i)); do sed -n 's/^totals: //p' "$dumps/cg.$i"; done > "$dumps/values"
    paste -d' ' <(cut -d' ' -f1-3 "$work/script") "$dumps/values" > "$out"
    rm -rf "$dumps"
}

# armCount PRESET K: guest instructions of a run that stops after block K.
armCount() {
    local preset="$1" k="$2" out="$work/$1-stop-$2"
    [[ -s "$out" ]] && return 0
    "$counter" -L "$(sysroot "$preset")" -o "$out.insns" "$preset" -- "build/$preset/tests/perf/spoolcraft-blocks" \
        "build/$preset/spoolcraft.so" --folder "$content" --stop-after "$k" > "$out.log" 2>&1 || { cat "$out.log" >&2; return 1; }
    sed -n 's/^insns *\([0-9]*\).*/\1/p' "$out.insns" > "$out"
}

armBlocks() {
    local preset="$1" blocks=() stops=() phase first worst b
    for phase in chord program parameters chunk rechord steal all-off passage; do
        first=$(firstOf "$phase")
        blocks+=("$first" $((first + 1)) $((first + 2)))
    done
    # x86-64's costliest block of each phase, when it was counted.
    if [[ -f "$work/release-ir" ]]; then
        while read -r worst; do blocks+=("$worst"); done < <(awk '{ if (!($2 in m) || $4 > m[$2]) { m[$2] = $4; i[$2] = $1 } }
            END { for (p in i) print i[p] }' "$work/release-ir")
    fi
    first=$(firstOf held)
    blocks+=($((first + 250)) $((first + 300)) $((first + 350)))
    mapfile -t blocks < <(printf '%s\n' "${blocks[@]}" | sort -n -u)
    for b in "${blocks[@]}"; do stops+=($((b - 1)) "$b"); done
    stops+=($(($(firstOf parameters) - 1)) "$(lastOf parameters)" $(($(firstOf passage) - 1)) "$(lastOf passage)")
    mapfile -t stops < <(printf '%s\n' "${stops[@]}" | sort -n -u)
    local running=0 failed=0
    for b in "${stops[@]}"; do
        armCount "$preset" "$b" &
        if ((++running >= jobs)); then wait -n || failed=1; ((running--)); fi
    done
    while ((running > 0)); do wait -n || failed=1; ((running--)); done
    ((failed == 0)) || return 1
    at() { cat "$work/$preset-stop-$1"; }
    for b in "${blocks[@]}"; do
        echo "$(sed -n "$((b + 1))p" "$work/script" | cut -d' ' -f1-3) $(($(at "$b") - $(at $((b - 1)))))"
    done
    for phase in parameters passage; do
        first=$(firstOf "$phase")
        local last
        last=$(lastOf "$phase")
        awk -v p="$phase" -v a="$(at $((first - 1)))" -v z="$(at "$last")" -v n=$((last - first + 1)) \
            'BEGIN { printf "mean %s %.0f\n", p, (z - a) / n }'
    done
}

for preset in "${presets[@]}"; do
    case "$preset" in
    release)
        echo "== x86-64: callgrind per block, the instrument and FluidSynth" >&2
        callgrindBlocks "$work/release-ir" build/release/spoolcraft.so --folder "$content"
        summary "$work/release-ir" --title "x86-64 Ir per block"
        if [[ -f "$soundFont" ]] && callgrindBlocks "$work/fluidsynth-ir" --soundfont "$soundFont"; then
            summary "$work/fluidsynth-ir" --title "FluidSynth, x86-64 Ir per block"
        else
            echo "(FluidSynth not counted: no $soundFont, or the program was built without it)"
        fi
        "$native" build/release/spoolcraft.so --folder "$content" --measure ns --runs 5 > "$work/release-ns"
        summary "$work/release-ns" --title "x86-64 ns per block, shortest of 5"
        "$native" build/release/spoolcraft.so --folder "$content" --measure pages > "$work/release-pages"
        summary "$work/release-pages" --title "memory pages written per block" --page-bytes "$(getconf PAGESIZE)"
        ;;
    *)
        [[ -x "$counter" ]] || { echo "block-costs: the ARM counter is missing; set ARM_INSN_COUNT" >&2; exit 1; }
        echo "== $preset: guest instructions per block (differences of runs)" >&2
        armBlocks "$preset" > "$work/$preset-insns"
        summary "$work/$preset-insns" --title "$preset instructions per block"
        ;;
    esac
done
