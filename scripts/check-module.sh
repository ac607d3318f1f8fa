#!/usr/bin/env bash
# Checks a built module the way a device's loader will see it, with the binutils of the
# module's own target (ctest passes CMAKE_NM, CMAKE_READELF or CMAKE_OBJDUMP).
#
#   check-module.sh exports <nm> <module> <symbol>...   defines exactly these dynamic symbols
#   check-module.sh needed <readelf> <module>           needs only the C runtime's libraries
#   check-module.sh glibc <objdump> <module> <x.y>      no GLIBC_ version above x.y
#   check-module.sh neon-confined <objdump> <module> <nm> <readelf> <archive>...
#       32-bit ARM: NEON instructions only in the objects compiled for NEON (their build
#       attributes say so), those objects define no weak function the linker could pick
#       for the VFP code (ISA-tagged names have no VFP twin), and in the linked module only
#       their functions hold NEON code.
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
neon-confined)
    nm="$1" readelf="$2"
    shift 2
    # Prints "<function> <instruction>" for every Advanced SIMD instruction objdump -d shows,
    # "@member <name>" where an archive member starts. Told apart by encoding: Thumb-2 NEON
    # data processing starts 0xEF or 0xFF and its loads/stores 0xF9 with bit 20 clear; ARM
    # state 0xF2, 0xF3, and 0xF4 with bit 20 clear. The few NEON transfers in the VFP
    # encoding space go by name: vdup, and vmov of 8- and 16-bit lanes; and a VFP
    # instruction naming d16-d31 needs the 32-register file that comes with NEON.
    neonInstructions() {
        awk -F'\t' '
            /^[^ \t].*:[ \t]+file format/ { sub(/:.*/, ""); sub(/.*\(/, ""); sub(/\)$/, ""); print "@member " $0; next }
            /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn); next }
            NF >= 3 {
                enc = $2; gsub(/ +$/, "", enc); op = $3
                if (op ~ /^\./) next
                neon = 0
                if (enc ~ /^[0-9a-f][0-9a-f][0-9a-f][0-9a-f] [0-9a-f][0-9a-f][0-9a-f][0-9a-f]$/) {
                    lead = substr(enc, 1, 2); nib = substr(enc, 3, 1)
                    if (lead == "ef" || lead == "ff") neon = 1
                    if (lead == "f9" && index("02468ace", nib) > 0) neon = 1
                } else if (enc ~ /^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$/) {
                    lead = substr(enc, 1, 2); nib = substr(enc, 3, 1)
                    if (lead == "f2" || lead == "f3") neon = 1
                    if (lead == "f4" && index("02468ace", nib) > 0) neon = 1
                }
                if (op ~ /^vdup/ || op ~ /^vmov\.([su]?(8|16))$/) neon = 1
                # VFP instructions on d16-d31 need the register file only NEON cores have.
                operands = $4; sub(/[<@;].*/, "", operands)
                if (op ~ /^v/ && operands ~ /(^|[ ,{])d(1[6-9]|2[0-9]|3[01])([],}[ -]|$)/) neon = 1
                if (neon) print fn " " op
            }' "$@"
    }
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    failed=0
    : > "$work/allowed"
    for archive in "$@"; do
        [[ -f "$archive" ]] || { echo "FAIL: $archive does not exist"; exit 1; }
        # Members whose build attributes name Advanced SIMD: compiled with -mfpu=neon.
        "$readelf" -A "$archive" | awk '
            /^File: / { m = $2; sub(/.*\(/, "", m); sub(/\)$/, "", m) }
            /Tag_Advanced_SIMD_arch/ { print m }' | sort -u > "$work/neon-members"
        neonInstructions <("$tool" -d "$archive") > "$work/found"
        awk -v list="$work/neon-members" -v archive="$(basename "$archive")" '
            BEGIN { while ((getline m < list) > 0) neon[m] = 1 }
            /^@member / { member = $2; next }
            { count[member]++ ; if (!(member in neon) && !(member in reported)) {
                  reported[member] = 1; print "FAIL: " archive "(" member ") is not compiled for NEON but holds " $2 " in " $1; bad = 1 } }
            END {
                for (m in neon) if (!(m in count)) { print "FAIL: " archive "(" m ") is compiled for NEON but holds no NEON instruction"; bad = 1 }
                for (m in neon) if (m in count) print "  " archive "(" m "): " count[m] " NEON instructions"
                exit bad }' "$work/found" || failed=1
        # Weak definitions in a NEON member could replace the VFP copies of the same name.
        "$nm" "$archive" | awk -v list="$work/neon-members" -v archive="$(basename "$archive")" -v allowed="$work/allowed" '
            BEGIN { while ((getline m < list) > 0) neon[m] = 1 }
            /^$/ { next }
            /:$/ { member = $0; sub(/:$/, "", member); next }
            member in neon && NF == 3 {
                # ISA-tagged names (dsp/IsaNamespace.h) have no VFP twin to replace.
                tagged = $3 ~ /8isa_neon/
                if ($2 ~ /^[WVu]$/ && !tagged) { print "FAIL: " archive "(" member ") defines the weak symbol " $3; bad = 1 }
                if ($2 ~ /^[Tt]$/ || ($2 == "W" && tagged)) print $3 >> allowed
            }
            END { exit bad }' || failed=1
    done
    # The linked module: every function holding a NEON instruction comes from a NEON member.
    neonInstructions <("$tool" -d "$module") | awk '!/^@member/ { print $1 }' | sort -u > "$work/module-functions"
    [[ -s "$work/module-functions" ]] || { echo "FAIL: $module holds no NEON instruction at all"; failed=1; }
    sort -u "$work/allowed" -o "$work/allowed"
    stray="$(comm -23 "$work/module-functions" "$work/allowed")"
    if [[ -n "$stray" ]]; then
        echo "FAIL: functions of $module outside the NEON objects hold NEON instructions:"
        echo "$stray" | sed 's/^/  /'
        failed=1
    fi
    echo "functions of $module with NEON instructions:"
    sed 's/^/  /' "$work/module-functions"
    ((failed == 0)) || exit 1
    ;;
*)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
echo "ok"
