#!/usr/bin/env bash
# The main job: builds the release plug-in and the host-side tools, then says where the
# plug-in landed and what a loader will see of it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${SPOOLCRAFT_JOBS:-$(nproc)}"

cmake --preset release > /dev/null
cmake --build --preset release -j "$jobs" --target spoolcraft spoolcraft_tools

plugin="$root/build/release/spoolcraft.so"
listOrNone() { local words; words="$(paste -sd ' ')"; echo "${words:-(none)}"; }
echo
echo "spoolcraft.so: $plugin ($(stat -c %s "$plugin") bytes)"
echo "  exports:     $(nm -D --defined-only "$plugin" | awk '{ print $3 }' | listOrNone)"
echo "  needs:       $( (readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p') | listOrNone)"
echo "  glibc floor: $( (objdump -T "$plugin" | grep -o 'GLIBC_[0-9.]*' || true) | sort -uV | tail -n1 | listOrNone)"

# ---- DEMO RENDER -------------------------------------------------------------------------
# The lead adds the demo render here once tools/spoolcraft-render and its demo script land:
# load build/release/spoolcraft.so in the render host and write the demo files.
# ------------------------------------------------------------------------------------------
