#!/usr/bin/env python3
"""check_thread_tags.py <header> <class>...: every public member function of each named class
says in the comment right above it which thread may call it: a comment line that begins with
[control], [audio] or [any] (framework/Plugin.h explains the three). Prints each untagged
declaration and exits 1 when there is one."""
import re
import sys

TAG = re.compile(r"^\s*// \[(control|audio|any)[\]| ]")


def untagged(lines, name):
    missing, inside, public, depth = [], False, False, 0
    for number, line in enumerate(lines, 1):
        if not inside:
            if re.match(r"^\s*class\s+%s\b[^;]*$" % re.escape(name), line):
                inside, public, depth = True, False, 0
            continue
        depth += line.count("{") - line.count("}")
        if depth < 0 or (depth == 0 and line.strip() == "};"):
            break
        access = re.match(r"^\s*(public|private|protected):", line)
        if access:
            public = access.group(1) == "public"
            continue
        code = line.split("//")[0]
        head = code.split("(")[0]
        # A declaration starts a line at member depth, names a function, and is not a field
        # with an initialiser or a deleted copy.
        declaration = (public and "(" in code and "=" not in head and "= delete" not in code
                       and not code.strip().startswith(("}", "{")) and re.match(r"^\s{4}\S", line)
                       and (depth == 0 or (depth == 1 and "{" in code)))
        if not declaration:
            continue
        # Declarations that follow each other without a blank line share the comment above.
        above = number - 2
        while above >= 0 and lines[above].strip() and not lines[above].strip().startswith("//"):
            above -= 1
        block = []
        while above >= 0 and lines[above].strip().startswith("//"):
            block.append(lines[above])
            above -= 1
        if not any(TAG.match(comment) for comment in block):
            missing.append(f"{number}: {line.strip()}")
    return missing


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    header, classes = argv[1], argv[2:]
    with open(header, encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    failures = 0
    for name in classes:
        for entry in untagged(lines, name):
            print(f"{header}:{entry}: no [control], [audio] or [any] above it")
            failures += 1
    if failures:
        return 1
    print(f"{header}: every public member function of {', '.join(classes)} names its thread")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
