#!/usr/bin/env bash
# Counts what the instrument costs per frame on each target, the way its performance figures
# are stated: the demo content, 48 kHz, stereo blocks of 128, 40 held notes at blend 50,
# counted from 2 s to 4 s after the notes start. Every scenario is played twice by the bench
# host (tests/perf/BenchHostMain.cpp), for 4 s and for 2 s; the difference of the two counts
# divided by the 96,000 frames between them is the figure, so loading and start-up cancel.
# x86-64 counts callgrind's Ir, aarch64 and armhf the guest instructions of qemu-user through
# arm-insn-count. These are measurements to read, never pass/fail tests.
#
#   scripts/perf-figures.sh [--build-root DIR] [preset...]     presets: release aarch64 armhf
#
# --build-root DIR takes the plug-ins from DIR/<preset>/spoolcraft.so (another worktree's
# build folder, say) and plays them with this checkout's bench host; the default is this
# checkout's build/. The presets default to all three; missing build folders of this
# checkout are configured and built first (only the targets needed).
#
# Environment:
#   ARM_INSN_COUNT        the ARM counter (default ../shared/tools/arm-insn-count beside the
#                         checkout, or one level further up for a worktree)
#   SPOOLCRAFT_JOBS       runs counted at once, and build parallelism (default 4)
#   SPOOLCRAFT_PERF_CONTENT  the plug-in folder with the demo content (default
#                         build/perf-content, written by build/release/tools/spoolcraft-tapes)
#   SPOOLCRAFT_PERF_KEEP  a folder to keep the raw counts in (default: a temporary folder)
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${SPOOLCRAFT_JOBS:-4}"
buildRoot="$root/build"
presets=()

usage() {
    echo "usage: scripts/perf-figures.sh [--build-root DIR] [release|aarch64|armhf ...]" >&2
    exit 2
}

while (($#)); do
    case "$1" in
    --build-root)
        (($# >= 2)) || usage
        buildRoot="$(cd "$2" 2>/dev/null && pwd)" || { echo "perf-figures: no folder $2" >&2; exit 2; }
        shift 2
        ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    release | aarch64 | armhf) presets+=("$1"); shift ;;
    *) echo "perf-figures: unknown preset or option: $1" >&2; usage ;;
    esac
done
((${#presets[@]})) || presets=(release aarch64 armhf)

longSeconds=4
shortSeconds=2
framesBetween=$(((longSeconds - shortSeconds) * 48000))
notes=40
scenarios=(full effects-off idle silent)

source scripts/ensure-packages.sh
needed=()
for preset in "${presets[@]}"; do
    case "$preset" in
    release) needed+=(valgrind) ;;
    *) needed+=(qemu-user) ;;
    esac
done
ensure_packages "${SPOOLCRAFT_BUILD_PACKAGES[@]}" "${needed[@]}" || exit 1

source scripts/perf-common.sh
counter="$(findArmCounter)"
for preset in "${presets[@]}"; do
    if [[ "$preset" != release && ! -x "$counter" ]]; then
        echo "perf-figures: the ARM counter is missing; set ARM_INSN_COUNT to arm-insn-count" >&2
        exit 1
    fi
done

# Build what this checkout needs: the bench host for every preset, the tape writer natively,
# and the plug-ins too when they are measured from this checkout.
build release spoolcraft-tapes
for preset in "${presets[@]}"; do
    if [[ "$buildRoot" == "$root/build" ]]; then
        build "$preset" spoolcraft-bench spoolcraft
    else
        build "$preset" spoolcraft-bench
    fi
    [[ -f "$buildRoot/$preset/spoolcraft.so" ]] || {
        echo "perf-figures: no plug-in at $buildRoot/$preset/spoolcraft.so" >&2
        exit 1
    }
done

prepareContentAndWork

# count PRESET SCENARIO SECONDS: writes the instruction count into $work/PRESET-SCENARIO-SECONDS.
count() {
    local preset="$1" scenario="$2" seconds="$3"
    local out="$work/$preset-$scenario-$seconds"
    local host="$root/build/$preset/tests/perf/spoolcraft-bench"
    local args=("$buildRoot/$preset/spoolcraft.so" "$scenario" "$seconds" --notes "$notes" --folder "$content")
    if [[ "$preset" == release ]]; then
        valgrind --tool=callgrind --callgrind-out-file="$out.callgrind" "$host" "${args[@]}" \
            > "$out.log" 2> "$out.valgrind" || { cat "$out.log" "$out.valgrind" >&2; return 1; }
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$out.valgrind" > "$out"
        rm -f "$out.callgrind"
    else
        local arch="$preset"
        "$counter" -L "$(sysroot "$preset")" -o "$out.insns" "$arch" -- "$host" "${args[@]}" \
            > "$out.log" 2>&1 || { cat "$out.log" >&2; return 1; }
        sed -n 's/^insns *\([0-9]*\).*/\1/p' "$out.insns" > "$out"
    fi
    [[ -s "$out" ]] || { echo "perf-figures: no count for $preset $scenario ${seconds}s" >&2; return 1; }
}

echo "== counting ${#presets[@]} preset(s) x ${#scenarios[@]} scenarios x 2 runs, $jobs at a time" >&2
failed=0
running=0
for preset in "${presets[@]}"; do
    for scenario in "${scenarios[@]}"; do
        for seconds in "$longSeconds" "$shortSeconds"; do
            count "$preset" "$scenario" "$seconds" &
            if ((++running >= jobs)); then
                wait -n || failed=1
                ((running--))
            fi
        done
    done
done
while ((running > 0)); do
    wait -n || failed=1
    ((running--))
done
((failed == 0)) || { echo "perf-figures: a run failed" >&2; exit 1; }

# perFrame PRESET SCENARIO: instructions per frame from 2 s to 4 s. The figures keep three
# decimals until they are printed, so that no figure is rounded twice.
perFrame() {
    local long short
    long="$(cat "$work/$1-$2-$longSeconds")"
    short="$(cat "$work/$1-$2-$shortSeconds")"
    awk -v l="$long" -v s="$short" -v f="$framesBetween" 'BEGIN { printf "%.3f", (l - s) / f }'
}

declare -A figure
for preset in "${presets[@]}"; do
    for scenario in "${scenarios[@]}"; do figure[$preset,$scenario]="$(perFrame "$preset" "$scenario")"; done
    figure[$preset,voice]="$(awk -v e="${figure[$preset,effects-off]}" -v s="${figure[$preset,silent]}" -v n="$notes" \
        'BEGIN { printf "%.3f", (e - s) / n }')"
    figure[$preset,chain]="$(awk -v a="${figure[$preset,full]}" -v e="${figure[$preset,effects-off]}" \
        'BEGIN { printf "%.3f", a - e }')"
done

unitOf() { [[ "$1" == release ]] && echo "x86-64 Ir" || echo "$1 insns"; }
row() {
    local label="$1" key="$2" line="| $1 |"
    for preset in "${presets[@]}"; do
        line+=" $(LC_ALL=C awk -v x="${figure[$preset,$key]}" 'BEGIN { printf "%.0f", x }') |"
    done
    echo "$line"
}
header() {
    local line="| per frame |" rule="|---|"
    for preset in "${presets[@]}"; do
        line+=" $(unitOf "$preset") |"
        rule+="---|"
    done
    echo "$line"
    echo "$rule"
}

echo
echo "The four figures (instructions per frame, 2 s to 4 s after the notes start):"
header
row "full load: 40 notes, every effect on" full
row "per voice-frame, two tapes" voice
row "the chain's share at full load" chain
row "idle: nothing has played" idle
# The peer's figures, a well-known SF2 player counted the same way on each target (callgrind
# Ir on x86-64, Debian's arm64 and armhf builds under qemu on ARM): blocks of 128, 40 notes,
# its effects off. Each target is divided by its own.
declare -A peerFull=([release]=7783 [aarch64]=6035 [armhf]=8055)
declare -A peerVoice=([release]=170 [aarch64]=128 [armhf]=167)
ratioRow() {
    local label="$1" key="$2" line="| $1 |"
    local -n peer="$3"
    for preset in "${presets[@]}"; do
        line+=" $(LC_ALL=C awk -v x="${figure[$preset,$key]}" -v p="${peer[$preset]}" 'BEGIN { printf "%.2f", x / p }') |"
    done
    echo "$line"
}
peerList() {
    local -n peer="$1"
    local list=() preset
    for preset in "${presets[@]}"; do list+=("$(sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<< "${peer[$preset]}")"); done
    (IFS=/; echo "${list[*]}" | sed 's|/| / |g')
}
echo
echo "Against the SF2 player on the same target (below 1 is cheaper):"
header
ratioRow "full load / $(peerList peerFull)" full peerFull
ratioRow "per voice-frame / $(peerList peerVoice)" voice peerVoice

echo
echo "Raw rows:"
header
row "full load: 40 notes, every effect on" full
row "40 notes, every effect switch off" effects-off
row "idle: no notes; compressor, EQ, delay, reverb on; Neutral" idle
row "no notes, effects off" silent
row "per voice-frame ((40 notes - none) / 40, effects off)" voice
row "the chain's share (full load - 40 notes effects off)" chain
