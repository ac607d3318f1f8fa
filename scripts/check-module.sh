#!/usr/bin/env bash
# Checks a built module the way a device's loader will see it, with the binutils of the
# module's own target (ctest passes CMAKE_NM, CMAKE_READELF or CMAKE_OBJDUMP).
#
#   check-module.sh exports <nm> <module> <symbol>...   defines exactly these dynamic symbols
#   check-module.sh needed <readelf> <module>           needs only the C runtime's libraries
#   check-module.sh glibc <objdump> <module> <x.y>      no GLIBC_ version above x.y
set -euo pipefail

check="$1" tool="$2" module="$3"
shift 3
[[ -f "$module" ]] || { echo "FAIL: $module does not exist"; exit 1; }

case "$check" in
exports)
    actual="$("$tool" -D --defined-only "$module" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u)"
    expected="$(printf '%s\n' "$@" | sort -u)"
    echo "dynamic symbols defined by $module:"
    echo "${actual:-(none)}" | sed 's/^/  /'
    if [[ "$actual" != "$expected" ]]; then
        echo "FAIL: expected exactly: $*"
        exit 1
    fi
    ;;
needed)
    # The C library, its maths, thread and loader parts, the shared unwinder, the loader.
    allowed='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|libgcc_s\.so\.1|ld-linux[-a-z0-9_]*\.so\.[0-9]+)$'
    needed="$("$tool" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')"
    echo "libraries needed by $module:"
    echo "${needed:-(none)}" | sed 's/^/  /'
    bad="$(grep -Ev "$allowed" <<< "$needed" || true)"
    if [[ -n "$bad" ]]; then
        echo "FAIL: not allowed: $(echo $bad)"
        exit 1
    fi
    ;;
glibc)
    floor="$1"
    references="$("$tool" -T "$module" | grep -o '(GLIBC_[0-9.]*) *[^ ]*' | tr -d '()' | sort -u || true)"
    highest="$(awk '{ sub("GLIBC_", "", $1); print $1 }' <<< "$references" | sort -V | tail -n1)"
    echo "highest glibc symbol version needed by $module: ${highest:+GLIBC_}${highest:-none} (allowed: GLIBC_$floor)"
    above="$(awk -v floor="$floor" '
        function newer(a, b,   x, y, i, n) {
            n = split(a, x, "."); split(b, y, ".")
            for (i = 1; i <= n || i in y; i++) {
                if (x[i] + 0 != y[i] + 0) return x[i] + 0 > y[i] + 0
            }
            return 0
        }
        { v = $1; sub("GLIBC_", "", v); if (newer(v, floor)) print "  " $1 " " $2 }' <<< "$references")"
    if [[ -n "$above" ]]; then
        echo "FAIL: symbols above GLIBC_$floor:"
        echo "$above"
        exit 1
    fi
    ;;
*)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
echo "ok"
