#!/usr/bin/env python3
"""Checks the engine layer's layering on the built libraries: no library uses a symbol that
only a library it does not link (directly or through its links) defines.

usage: layering_check.py NM LIB_DIR NAME:DEP,DEP... [NAME:...]...
A dependency that is not one of our libraries (SDL, Box2D, ...) is ignored."""
import subprocess
import sys


def symbols(nm, archive):
    defined, undefined = set(), set()
    out = subprocess.run([nm, "-P", archive], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBR":  # strong definitions: inline functions and templates are weak
            defined.add(name)
    return defined, undefined


def demangled(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.split("\n")


def main():
    nm, lib_dir, specs = sys.argv[1], sys.argv[2], sys.argv[3:]
    deps = {}
    for spec in specs:
        name, _, rest = spec.partition(":")
        deps[name] = [d for d in rest.split(",") if d]
    ours = set(deps)
    for name in deps:
        deps[name] = [d for d in deps[name] if d in ours]
    table = {name: symbols(nm, f"{lib_dir}/lib{name}.a") for name in ours}
    owner = {}
    for name, (defined, _) in table.items():
        for sym in defined:
            owner.setdefault(sym, name)

    def reach(name, seen):
        for d in deps[name]:
            if d not in seen:
                seen.add(d)
                reach(d, seen)
        return seen

    faults = 0
    for name in sorted(ours):
        allowed = reach(name, {name})
        wrong = {}
        for sym in table[name][1]:
            where = owner.get(sym)
            if where and where not in allowed:
                wrong.setdefault(where, []).append(sym)
        for where, syms in sorted(wrong.items()):
            faults += 1
            print(f"{name} uses {where}, which it does not link: {'; '.join(demangled(sorted(syms)[:3]))}")
    if faults:
        return 1
    print(f"layering holds for {len(ours)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
