#!/usr/bin/env bash
# Lays out a plug-in folder as the workstation expects it (plugin.json, spoolcraft.so,
# Content/ with synthesised demo tapes) and renders a short demo through a few factory
# programs into WAV files.
#
#   scripts/render-demo.sh <build-dir> <out-dir>
#
# With SPOOLCRAFT_DEMO_QUICK=1 only one program and a short chord are rendered.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 <build-dir> <out-dir>" >&2
  exit 2
fi
build=$1
out=$2
render=$build/tools/spoolcraft-render
tapes=$build/tools/spoolcraft-tapes
plugin=$build/spoolcraft.so
for needed in "$render" "$tapes" "$plugin"; do
  if [[ ! -f $needed ]]; then
    echo "$0: $needed is missing: build the project first (cmake --build $build)" >&2
    exit 1
  fi
done

folder=$out/Spoolcraft
mkdir -p "$folder"
# The folder is the demo's own: a rerun replaces its content.
"$tapes" synth --force "$folder"
cp "$plugin" "$folder/spoolcraft.so"

if [[ ${SPOOLCRAFT_DEMO_QUICK:-} == 1 ]]; then
  programs=("Choir Classic")
  input=(--phrase "C4+E4+G4:2" --tail 1)
else
  programs=("Choir Classic" "Cello Mournful" "Flute Classic" "Violins Dream" "Violins + Choir")
  input=(--demo --tail 3)
fi

written=()
for program in "${programs[@]}"; do
  slug=$(printf '%s' "$program" | tr 'A-Z' 'a-z' | tr -cs 'a-z0-9' '-' | sed 's/-$//')
  wav=$out/demo-$slug.wav
  # The tapes load inside the first prepare, so the first notes already sound.
  MPC_PLUGIN_FOLDER=$folder SPOOLCRAFT_SYNC_LOAD=1 \
    "$render" "$folder/spoolcraft.so" --program "$program" "${input[@]}" -o "$wav"
  written+=("$wav")
done

echo
echo "plug-in folder: $folder"
echo "demo renders:"
printf '  %s\n' "${written[@]}"
