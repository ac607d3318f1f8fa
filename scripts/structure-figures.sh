#!/usr/bin/env bash
# Counts how the tree is put together at one commit, so that a clean-up can say what it
# changed: pairs of places that repeat six or more lines (production code and tests apart),
# the lines that choose a fast path, the lines of inline assembly, and the largest folders.
# These are figures to read and compare, never pass/fail tests.
#
#   scripts/structure-figures.sh [REV]          REV defaults to HEAD (committed state only)
#
# The duplicated-code figure needs the `duplicates` command (a developer tool of this
# machine, not a package); without it that part is skipped. It takes about two minutes per
# half. The fast-path lines are listed for a reader to group into branch points (one
# function or stage that chooses) and dispatch styles (getter, kernel table, switch, inline
# test, compile-time choice): docs/fast-paths.md holds the grouping.
#
# Environment:
#   SPOOLCRAFT_FIGURES_KEEP   a folder to keep the exported tree and the raw lists in
#                             (default: a temporary folder, removed at the end)
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rev="${1:-HEAD}"
case "$rev" in -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;; esac
commit="$(git -C "$root" rev-parse --short "$rev^{commit}")" || { echo "structure-figures: no commit $rev" >&2; exit 2; }

if [[ -n "${SPOOLCRAFT_FIGURES_KEEP:-}" ]]; then
    work="$SPOOLCRAFT_FIGURES_KEEP"
    rm -rf "$work/prod" "$work/tests"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/prod" "$work/tests"
# Production code is everything but tests/; the tests are compared only among themselves.
git -C "$root" archive "$commit" | tar -x -C "$work/prod"
mv "$work/prod/tests" "$work/tests/tests"

echo "== $commit"
echo
echo "== Pairs of places sharing 6 or more lines (duplicates --most 200 --seconds 120)"
if command -v duplicates > /dev/null; then
    for half in prod tests; do
        duplicates --repo "$work/$half" --most 200 --seconds 120 > "$work/duplicates-$half.txt" 2>&1 || true
        rows=$(grep -c '^D' "$work/duplicates-$half.txt" || true)
        boiler=$(grep '^D' "$work/duplicates-$half.txt" | grep -c 'boilerplate' || true)
        exact=$(grep '^D' "$work/duplicates-$half.txt" | grep -vc ' shape' || true)
        echo "$half: $(head -1 "$work/duplicates-$half.txt")"
        echo "$half: $rows rows listed, $exact identical, $((rows - boiler)) not marked boilerplate"
        grep -E '^(incomplete|left out):' "$work/duplicates-$half.txt" | sed "s/^/$half: /" || true
    done
else
    echo "(no duplicates command here: skipped)"
fi

echo
echo "== Lines that choose a fast path (production code)"
cd "$work/prod"
grep -rnE 'SimdPath::[A-Z][A-Za-z0-9]*\b|\bruns(Sse2|Avx|Avx2)\(|pairsPay\(|if constexpr \(kNeon|[A-Za-z]+(Kernels?|Loop|Ratios)(For|Of)\((path|simdPath|kernel)\b' \
    --include='*.h' --include='*.cpp' dsp framework tapes effects voices instrument |
    grep -vE '^dsp/SimdPath\.(h|cpp):|path = dsp::SimdPath::Plain\)|[_ ]= dsp::SimdPath::Plain;|^[^:]+:[0-9]+: *//' |
    grep -vE '\.h:[0-9]+:[A-Za-z:]+ [a-z][A-Za-z]+(For|Of)\(' || true

echo
echo "== Lines of inline assembly (statements from asm( to its closing parenthesis, and register pins)"
python3 - "$work/prod" <<'EOF'
import pathlib, re, sys

root = pathlib.Path(sys.argv[1])
total_statement = total_pins = 0
for path in sorted(root.rglob('*')):
    if path.suffix not in ('.h', '.hpp', '.c', '.cc', '.cpp'):
        continue
    lines = path.read_text(errors='replace').splitlines()
    statement = pins = 0
    i = 0
    while i < len(lines):
        line = lines[i]
        if re.search(r'\bregister\b.*\basm\s*\(', line):
            pins += 1
            i += 1
            continue
        match = re.search(r'\b(__asm__|asm)\b(\s+(volatile|__volatile__))?\s*\(', line)
        if match and not line.lstrip().startswith('//'):
            depth, j, started = 0, i, False
            while j < len(lines):
                for ch in (lines[j][match.start():] if j == i else lines[j]):
                    if ch == '(':
                        depth, started = depth + 1, True
                    elif ch == ')':
                        depth -= 1
                    if started and depth == 0:
                        break
                if started and depth == 0:
                    break
                j += 1
            statement += j - i + 1
            i = j + 1
            continue
        i += 1
    if statement or pins:
        print(f'{path.relative_to(root)}: {statement} statement lines, {pins} register pins')
        total_statement += statement
        total_pins += pins
print(f'total: {total_statement + total_pins} lines ({total_statement} statement lines, {total_pins} register pins)')
EOF

echo
echo "== Largest folders (files directly inside, all of the tree)"
cd "$work"
{ (cd prod && find . -type f); (cd tests && find . -type f); } | sed 's|^\./||' |
    awk -F/ 'NF > 1 { NF--; print }' OFS=/ | sort | uniq -c | sort -rn | head -5
