#!/usr/bin/env bash
# Writes the release archives into <out-dir> (default: build/packages):
#   spoolcraft-<version>-aarch64.tar.gz, spoolcraft-<version>-armhf.tar.gz
#       spoolcraft-<version>-<arch>/Spoolcraft/   the ready plug-in folder: plugin.json,
#                                                 spoolcraft.so of that architecture and,
#                                                 unless --no-content, the factory Content/
#       spoolcraft-<version>-<arch>/spoolcraft-probe   the probe for that architecture
#   spoolcraft-<version>-x86_64-tools.tar.gz      the host-side tools (bin/, share/doc/)
#
#   scripts/package.sh [--no-content] [--content gm|synth|auto] [out-dir]
#
# The tapes: gm samples them from Debian's fluid-soundfont-gm (FluidR3_GM, MIT licence; its
# licence goes into Content/SOUNDFONT-LICENCE.txt), synth synthesises them, auto (default)
# takes gm when that font is installed. The set is checked with spoolcraft-tapes check and
# must be clean. It builds what it packs (release for the tools, aarch64 and armhf for the
# plug-in) and lays each archive out with `cmake --install` of that build's components.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
content=1
contentSet=auto
out=build/packages
while (($# > 0)); do
    case $1 in
        --no-content) content=0 ;;
        --content)
            [[ $# -ge 2 ]] || { echo "$0: --content needs gm, synth or auto" >&2; exit 2; }
            contentSet=$2
            shift ;;
        --content=*) contentSet=${1#--content=} ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "$0: unknown option $1" >&2; exit 2 ;;
        *) out=$1 ;;
    esac
    shift
done
case $contentSet in
    gm|synth|auto) ;;
    *) echo "$0: --content $contentSet: choose gm, synth or auto" >&2; exit 2 ;;
esac
jobs="${SPOOLCRAFT_JOBS:-$(nproc)}"
version=$(sed -n 's/^project(Spoolcraft VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "$0: no project version in CMakeLists.txt" >&2; exit 1; }

source scripts/ensure-packages.sh
ensure_packages "${SPOOLCRAFT_BUILD_PACKAGES[@]}" g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
    binutils-aarch64-linux-gnu binutils-arm-linux-gnueabihf
scripts/fetch-sysroots.sh

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

echo "== release: the tools"
cmake --preset release > /dev/null
cmake --build --preset release -j "$jobs" --target spoolcraft_tools spoolcraft
tapes=build/release/tools/spoolcraft-tapes

# The factory tapes, written and checked once, then copied into each archive.
if ((content)); then
    echo "== the tapes (--content $contentSet)"
    "$tapes" factory --content "$contentSet" "$stage/content"
    if ! "$tapes" check "$stage/content" > "$stage/check.txt"; then
        cat "$stage/check.txt" >&2
        echo "$0: the tapes are not clean (above): nothing packed" >&2
        exit 1
    fi
    tail -n 1 "$stage/check.txt"
fi

# The processor an ELF file's header names, as readelf prints it.
machineOf() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }

declare -A expectedMachine=([aarch64]="AArch64" [armhf]="ARM")
written=()
for arch in aarch64 armhf; do
    echo "== $arch: the plug-in and the probe"
    cmake --preset "$arch" > /dev/null
    cmake --build --preset "$arch" -j "$jobs" --target spoolcraft spoolcraft-probe
    name=spoolcraft-$version-$arch
    cmake --install "build/$arch" --prefix "$stage/$arch" --component plugin > /dev/null
    cmake --install "build/$arch" --prefix "$stage/$arch" --component probe > /dev/null
    folder=$(sed -n 's/^SPOOLCRAFT_PLUGIN_FOLDER_DESTINATION:STRING=//p' "build/$arch/CMakeCache.txt")
    mkdir -p "$stage/$name"
    mv "$stage/$arch/$folder" "$stage/$name/Spoolcraft"
    mv "$stage/$arch/bin/spoolcraft-probe" "$stage/$name/"
    for file in "$stage/$name/Spoolcraft/spoolcraft.so" "$stage/$name/spoolcraft-probe"; do
        machine=$(machineOf "$file")
        if [[ $machine != "${expectedMachine[$arch]}" ]]; then
            echo "$0: $file is built for $machine, not ${expectedMachine[$arch]}" >&2
            exit 1
        fi
    done
    if ((content)); then
        cp -R "$stage/content/Content" "$stage/$name/Spoolcraft/"
    fi
    tar -C "$stage" -czf "$out/$name.tar.gz" "$name"
    written+=("$out/$name.tar.gz")
done

echo "== x86-64: the tools"
name=spoolcraft-$version-x86_64-tools
cmake --install build/release --prefix "$stage/$name" --component tools > /dev/null
cmake --install build/release --prefix "$stage/$name" --component probe > /dev/null
tar -C "$stage" -czf "$out/$name.tar.gz" "$name"
written+=("$out/$name.tar.gz")

echo
if ((content)); then
    if [[ -f $stage/content/Content/SOUNDFONT-LICENCE.txt ]]; then
        echo "tapes: sampled from FluidR3_GM (its licence in Spoolcraft/Content/SOUNDFONT-LICENCE.txt)"
    else
        echo "tapes: synthesised"
    fi
fi
for archive in "${written[@]}"; do
    echo "$archive ($(du -h "$archive" | cut -f1))"
done
