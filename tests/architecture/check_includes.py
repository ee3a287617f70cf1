#!/usr/bin/env python3
"""Fails when a module includes a module it may not.

The allowed edges are the fenced ```modules block of docs/architecture.md, one line a module:
"name: allowed other modules". A module is a top-level folder, or a sub-folder named with its
parent ("screens/kit"); a file belongs to the longest module name that is a prefix of its path.
tests/, bench/, tools/ and cmake/ are not checked; any other top-level folder with sources must have its
line (a new module is placed in the picture before it can include anything). Quoted and angle
includes are resolved against the tree: the including file's folder first, then a file of the
same module, then any file whose path ends with the include; an include that no file of the
tree ends with (a system or package header) is not an edge.

Usage: check_includes.py [--root DIR] [--rules FILE]
"""
import argparse
import collections
import os
import re
import sys

UNCHECKED = {'tests', 'bench', 'tools', 'cmake'}
SOURCE = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def read_rules(path):
    text = open(path, encoding='utf-8').read()
    block = re.search(r'^```modules\n(.*?)^```', text, re.S | re.M)
    if not block:
        sys.exit(f'{path}: no ```modules block')
    rules = {}
    for line in block.group(1).splitlines():
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        name, _, allowed = line.partition(':')
        rules[name.strip()] = set(allowed.split())
    unknown = {m for allowed in rules.values() for m in allowed} - set(rules)
    if unknown:
        sys.exit(f'{path}: edges to modules that have no line of their own: {sorted(unknown)}')
    return rules


def module_of(path, names):
    best = None
    for name in names:
        if path == name or path.startswith(name + '/'):
            if best is None or len(name) > len(best):
                best = name
    return best


def sources(root):
    found = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if not d.startswith(('.', 'build')) and d != 'out']
        for f in files:
            if f.endswith(SOURCE):
                found.append(os.path.normpath(os.path.join(rel, f)).replace(os.sep, '/'))
    return found


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument('--root', default=os.path.normpath(os.path.join(here, '..', '..')))
    ap.add_argument('--rules')
    args = ap.parse_args()
    rules = read_rules(args.rules or os.path.join(args.root, 'docs', 'architecture.md'))
    names = list(rules)
    files = sources(args.root)
    known = set(files)
    by_suffix = collections.defaultdict(list)
    for f in files:
        parts = f.split('/')
        for i in range(len(parts)):
            by_suffix['/'.join(parts[i:])].append(f)

    bad = []
    for top in sorted({f.split('/')[0] for f in files if '/' in f} - set(names) - UNCHECKED):
        bad.append(f'{top}/: a folder of sources with no line in the module picture')
    for f in files:
        own = module_of(f, names)
        if own is None:
            continue
        with open(os.path.join(args.root, f), encoding='utf-8', errors='replace') as src:
            for number, line in enumerate(src, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                local = os.path.normpath(os.path.join(os.path.dirname(f), name)).replace(os.sep, '/')
                if local in known:
                    targets = [local]
                else:
                    candidates = by_suffix.get(name, [])
                    same = [c for c in candidates if module_of(c, names) == own]
                    targets = same or candidates
                for t in targets:
                    other = module_of(t, names)
                    if other is None or other == own or other in rules[own]:
                        continue
                    bad.append(f'{f}:{number}: {own} may not include {other} ({t})')
    for line in bad:
        print(line)
    if bad:
        print(f'{len(bad)} problem(s) with the module picture of docs/architecture.md')
        return 1
    print(f'includes: {len(files)} files follow the module picture')
    return 0


if __name__ == '__main__':
    sys.exit(main())
