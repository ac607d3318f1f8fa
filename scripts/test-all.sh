#!/usr/bin/env bash
# The whole test suite: configures, builds and tests the six presets (release, asan, fuzz,
# tsan, aarch64, armhf) with warnings as errors, then prints one line per preset and a closing
# "N passed, N failed" over all of them. Exits non-zero on any failure.
#
# Before that it makes sure of what the build needs: the Debian packages (installed when
# missing and running as root, otherwise it prints the apt-get line and stops), the
# de_DE.UTF-8 locale the framework tests switch to, and the glibc 2.31 ARM sysroots.
# Build folders are reused, so a second run only rebuilds what changed.
#
# Environment: SPOOLCRAFT_PRESETS="release aarch64" runs a subset; SPOOLCRAFT_JOBS=N sets the
# parallelism of builds and tests (default: nproc); SPOOLCRAFT_FUZZ_SECONDS=N runs each fuzz
# target for N seconds (default 30).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${SPOOLCRAFT_JOBS:-$(nproc)}"
read -r -a presets <<< "${SPOOLCRAFT_PRESETS:-release asan fuzz tsan aarch64 armhf}"
started=$SECONDS

source scripts/ensure-packages.sh
ensure_packages "${SPOOLCRAFT_BUILD_PACKAGES[@]}" python3 locales \
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf binutils-aarch64-linux-gnu \
    binutils-arm-linux-gnueabihf qemu-user \
    libbenchmark-dev sox dpf-plugins-vst amsynth python3-mido libsmf-dev timgm6mb-soundfont fluid-soundfont-gm jackd2 chromium \
    clang-14 libclang-rt-14-dev || exit 1

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    if ((EUID == 0)); then
        echo "== generating the de_DE.UTF-8 locale"
        if [[ -f /etc/locale.gen ]] && command -v locale-gen > /dev/null; then
            sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
            grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
            locale-gen > /dev/null
        else
            localedef -i de_DE -f UTF-8 de_DE.UTF-8
        fi
    else
        echo "test-all: the de_DE.UTF-8 locale is missing. Generate it as root with:" >&2
        echo "  localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
        exit 1
    fi
fi

if [[ " ${presets[*]} " == *" aarch64 "* || " ${presets[*]} " == *" armhf "* ]]; then
    scripts/fetch-sysroots.sh || exit 1
fi

passedTotal=0
failedTotal=0
summary=()
for preset in "${presets[@]}"; do
    presetStarted=$SECONDS
    echo
    echo "==== $preset: configure"
    fresh=()
    cache="build/$preset/CMakeCache.txt"
    # Toolchain settings are cached at the first configure: start over when they changed.
    if [[ -f "$cache" ]] && [[ -n "$(find CMakePresets.json cmake/toolchains -newer "$cache" -print -quit)" ]]; then
        fresh=(--fresh)
    fi
    settings=(-DSPOOLCRAFT_WERROR=ON)
    [[ $preset == fuzz ]] && settings+=("-DSPOOLCRAFT_FUZZ_SECONDS=${SPOOLCRAFT_FUZZ_SECONDS:-30}")
    if ! cmake --preset "$preset" "${fresh[@]}" "${settings[@]}"; then
        summary+=("$(printf '%-8s FAILED  configure failed (%d s)' "$preset" $((SECONDS - presetStarted)))")
        failedTotal=$((failedTotal + 1))
        continue
    fi
    echo "==== $preset: build"
    if ! cmake --build --preset "$preset" -j "$jobs"; then
        summary+=("$(printf '%-8s FAILED  build failed (%d s)' "$preset" $((SECONDS - presetStarted)))")
        failedTotal=$((failedTotal + 1))
        continue
    fi
    echo "==== $preset: test"
    log="build/$preset/test-all-ctest.log"
    # The sanitizer runtimes place their shadow memory at fixed addresses; with address
    # randomisation a process now and then finds that range taken and aborts at start.
    runner=()
    if [[ $preset == asan || $preset == fuzz || $preset == tsan ]] && setarch "$(uname -m)" -R true 2> /dev/null; then
        runner=(setarch "$(uname -m)" -R)
    fi
    "${runner[@]}" ctest --preset "$preset" -j "$jobs" --output-on-failure 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    counts="$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n1)"
    if [[ -n "$counts" ]]; then
        read -r failed total <<< "$counts"
    else
        failed=1 total=1
    fi
    passed=$((total - failed))
    if ((status != 0 && failed == 0)); then
        failed=1
    fi
    passedTotal=$((passedTotal + passed))
    failedTotal=$((failedTotal + failed))
    if ((failed == 0)); then
        verdict="ok     "
    else
        verdict="FAILED "
    fi
    summary+=("$(printf '%-8s %s %d passed, %d failed (%d s)' "$preset" "$verdict" "$passed" "$failed" $((SECONDS - presetStarted)))")
done

echo
echo "==== summary ($((SECONDS - started)) s)"
printf '%s\n' "${summary[@]}"
echo "$passedTotal passed, $failedTotal failed"
((failedTotal == 0))
