#!/usr/bin/env bash
# The main job: builds the release plug-in and the host-side tools, shows what a host sees
# of the plug-in, then lays out a plug-in folder with synthesised demo tapes as the
# workstation expects it and renders a short demo through a few factory programs (and, when
# a GM SoundFont is installed, a second folder sampled from it: see render-demo.sh).
#
#   scripts/main-job.sh [out-dir]      (default: build/demo)
#
# Missing Debian packages are installed when running as root; otherwise the apt-get line
# to run is printed. SPOOLCRAFT_JOBS=N sets the build parallelism.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${SPOOLCRAFT_JOBS:-$(nproc)}"
out="${1:-build/demo}"

source scripts/ensure-packages.sh
ensure_packages "${SPOOLCRAFT_BUILD_PACKAGES[@]}"

cmake --preset release > /dev/null
cmake --build --preset release -j "$jobs" --target spoolcraft spoolcraft_tools

plugin="$root/build/release/spoolcraft.so"
listOrNone() { local words; words="$(paste -sd ' ')"; echo "${words:-(none)}"; }
echo
echo "spoolcraft.so: $plugin ($(stat -c %s "$plugin") bytes)"
echo "  exports:     $(nm -D --defined-only "$plugin" | awk '{ print $3 }' | listOrNone)"
echo "  needs:       $( (readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p') | listOrNone)"
echo "  glibc floor: $( (objdump -T "$plugin" | grep -o 'GLIBC_[0-9.]*' || true) | sort -uV | tail -n1 | listOrNone)"
echo
echo "What a host sees when it opens it:"
build/release/tools/spoolcraft-render "$plugin" --info | sed 's/^/  /'
echo
scripts/render-demo.sh build/release "$out"
