#!/usr/bin/env bash
# Unpacks Debian bullseye's glibc 2.31 cross runtime for arm64 and armhf into
# build/sysroots/bullseye-<arch>: the ARM builds link against it and their tests run on it.
# apt-get runs with a sources list, package lists, archive folder and (empty) status file of
# its own, so the machine's package state is never touched. Repeated runs reuse what is there.
#
# usage: scripts/fetch-sysroots.sh [destination folder, default build/sysroots]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${1:-$here/build/sysroots}"
arches=(arm64 armhf)

# The Debian mirror this machine's own apt sources use (bullseye lives beside bookworm there),
# unless SPOOLCRAFT_BULLSEYE_MIRROR names one.
machineMirror() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 uris = ""; suites = ""
                 for (i = 1; i <= NF; i++) {
                     if ($i ~ /^URIs:/) uris = substr($i, 6)
                     if ($i ~ /^Suites:/) suites = substr($i, 8)
                 }
                 split(uris, u, " ")
                 if (u[1] ~ /\/debian\/?$/ && suites !~ /security/) { print u[1]; exit }
             }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$file" ]] || continue
        awk '$1 == "deb" {
                 n = 2; if ($2 ~ /^\[/) { while ($n !~ /\]$/) n++; n++ }
                 if ($n ~ /\/debian\/?$/ && $(n + 1) !~ /security/) { print $n; exit }
             }' "$file"
    done
}
mirror="${SPOOLCRAFT_BULLSEYE_MIRROR:-$(machineMirror | head -n1)}"
mirror="${mirror%/}"

# glibc with its headers, the kernel headers it includes, and bullseye's libgcc_s.so.1 (the
# shared unwinder the ARM binaries link against and that a bullseye device has).
packagesFor() {
    echo "libc6-$1-cross libc6-dev-$1-cross linux-libc-dev-$1-cross libgcc-s1-$1-cross"
}

complete() {
    [[ -f "$dest/bullseye-$1/.spoolcraft-sysroot" ]] &&
        [[ "$(head -n1 "$dest/bullseye-$1/.spoolcraft-sysroot")" == "$(packagesFor "$1")" ]]
}

missing=()
for arch in "${arches[@]}"; do
    complete "$arch" || missing+=("$arch")
done
if ((${#missing[@]} == 0)); then
    echo "sysroots: glibc 2.31 for ${arches[*]} ready in $dest"
    exit 0
fi

if [[ -z "$mirror" ]]; then
    echo "sysroots: no Debian mirror found in /etc/apt; set SPOOLCRAFT_BULLSEYE_MIRROR" >&2
    exit 1
fi

apt="$dest/apt"
mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/cache" "$apt/parts" "$apt/preferences"
echo "deb $mirror bullseye main" > "$apt/sources.list"
: > "$apt/status"
aptOptions=(
    -o "Dir::Etc::SourceList=$apt/sources.list"
    -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::Etc::Preferences=$apt/preferences/none"
    -o "Dir::Etc::PreferencesParts=$apt/preferences"
    -o "Dir::State=$apt"
    -o "Dir::State::Lists=$apt/lists"
    -o "Dir::State::status=$apt/status"
    -o "Dir::Cache=$apt/cache"
    -o "Dir::Cache::Archives=$apt/archives"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)"
    -q
)

packages=()
for arch in "${missing[@]}"; do
    read -r -a archPackages <<< "$(packagesFor "$arch")"
    packages+=("${archPackages[@]}")
done

echo "sysroots: fetching ${packages[*]} from $mirror bullseye"
apt-get "${aptOptions[@]}" update > "$apt/update.log" 2>&1 || {
    cat "$apt/update.log" >&2
    echo "sysroots: apt-get update for bullseye failed" >&2
    exit 1
}
(cd "$apt/archives" && apt-get "${aptOptions[@]}" download "${packages[@]}") > "$apt/download.log" 2>&1 || {
    cat "$apt/download.log" >&2
    echo "sysroots: apt-get download failed" >&2
    exit 1
}

for arch in "${missing[@]}"; do
    root="$dest/bullseye-$arch"
    staging="$root.partial"
    rm -rf "$staging"
    mkdir -p "$staging"
    for package in $(packagesFor "$arch"); do
        deb="$(ls -t "$apt/archives/${package}_"*.deb | head -n1)"
        version="$(dpkg-deb -f "$deb" Version)"
        if [[ "$package" == libc6* && "$version" != 2.31-* ]]; then
            echo "sysroots: $package is $version, expected glibc 2.31" >&2
            exit 1
        fi
        dpkg-deb -x "$deb" "$staging"
        echo "$package $version" >> "$staging/.versions"
    done
    { packagesFor "$arch"; cat "$staging/.versions"; } > "$staging/.spoolcraft-sysroot"
    rm -f "$staging/.versions"
    rm -rf "$root"
    mv "$staging" "$root"
    echo "sysroots: $root"
    sed 's/^/    /' < <(tail -n +2 "$root/.spoolcraft-sysroot")
done
