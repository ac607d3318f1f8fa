#!/usr/bin/env bash
# Lays out a plug-in folder as the workstation expects it (plugin.json, spoolcraft.so,
# Content/ with synthesised demo tapes) and renders a short demo through a few factory
# programs into WAV files.
#
#   scripts/render-demo.sh <build-dir> <out-dir>
#
# With SPOOLCRAFT_DEMO_QUICK=1 only one program and a short chord are rendered.
#
# When a General MIDI SoundFont is installed (Debian's fluid-soundfont-gm, or the file named
# by SPOOLCRAFT_DEMO_SF2), a second folder, <out-dir>/Spoolcraft-GM, gets all four models
# sampled from it with spoolcraft-tapes sample, checked, and one render per model. The
# synthesised set stays the default and needs nothing.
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

# A font the user named must be there: quietly leaving the sampled set out would hide the mistake.
if [[ -n ${SPOOLCRAFT_DEMO_SF2:-} && ! ( -f $SPOOLCRAFT_DEMO_SF2 && -r $SPOOLCRAFT_DEMO_SF2 ) ]]; then
  echo "$0: SPOOLCRAFT_DEMO_SF2 names $SPOOLCRAFT_DEMO_SF2, which is not a readable file" >&2
  exit 1
fi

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

# The GM programs (0-based, as a program change sends them) nearest each model.
soundFont=${SPOOLCRAFT_DEMO_SF2:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
gmFolder=
if [[ -f $soundFont ]]; then
  gmFolder=$out/Spoolcraft-GM
  rm -rf "$gmFolder"
  mkdir -p "$gmFolder"
  hold=4
  [[ ${SPOOLCRAFT_DEMO_QUICK:-} == 1 ]] && hold=1.5
  for model in choir:52 cello:42 flute:73 violins:48; do
    echo "sampling ${model%%:*} from $soundFont (GM program ${model#*:})"
    "$tapes" sample -q --model "${model%%:*}" --sf2 "$soundFont" --preset "${model#*:}" --hold "$hold" "$gmFolder"
  done
  # Warnings alone (status 1) still play; a silent or wrong key (5) or a failed check stops the demo.
  checkStatus=0
  "$tapes" check "$gmFolder" > "$out/check-gm.txt" || checkStatus=$?
  tail -n 1 "$out/check-gm.txt"
  if ((checkStatus > 1)); then
    echo "$0: the sampled set has faults: see $out/check-gm.txt" >&2
    exit 1
  fi
  cp "$plugin" "$gmFolder/spoolcraft.so"
  gmPrograms=("Choir Classic" "Cello Mournful" "Flute Classic" "Violins Dream")
  [[ ${SPOOLCRAFT_DEMO_QUICK:-} == 1 ]] && gmPrograms=("Choir Classic")
  for program in "${gmPrograms[@]}"; do
    slug=$(printf '%s' "$program" | tr 'A-Z' 'a-z' | tr -cs 'a-z0-9' '-' | sed 's/-$//')
    wav=$out/demo-gm-$slug.wav
    MPC_PLUGIN_FOLDER=$gmFolder SPOOLCRAFT_SYNC_LOAD=1 \
      "$render" "$gmFolder/spoolcraft.so" --program "$program" "${input[@]}" -o "$wav"
    written+=("$wav")
  done
fi

echo
echo "plug-in folder: $folder"
[[ -n $gmFolder ]] && echo "sampled from $soundFont: $gmFolder"
echo "demo renders:"
printf '  %s\n' "${written[@]}"
