# Sourced by the job scripts: ensure_packages NAME... installs the Debian packages that are
# missing when running as root, and otherwise names the apt-get line to run and fails.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0
    if ((EUID == 0)); then
        echo "== installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        if ! { apt-get -o DPkg::Lock::Timeout=600 update -q && apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"; }; then
            echo "$(basename "$0"): installing Debian packages failed" >&2
            return 1
        fi
    else
        echo "$(basename "$0"): missing Debian packages. Install them as root with:" >&2
        echo "  apt-get install ${missing[*]}" >&2
        return 1
    fi
}

# What the plug-in and the host-side tools need to build.
SPOOLCRAFT_BUILD_PACKAGES=(cmake ninja-build g++ binutils pkg-config googletest
    libsndfile1-dev libcli11-dev nlohmann-json3-dev libsamplerate0-dev libfluidsynth-dev libjack-jackd2-dev)
