#!/usr/bin/env python3
"""The include check on small trees: what it must let pass and what it must catch."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RULES = """# picture
```modules
top: low
low:
```
"""

# (files of the tree, expected exit status, text the output must hold)
CASES = [
    ({'top/a.cpp': '#include "b.h"\n', 'low/b.h': ''}, 0, 'follow'),
    ({'top/a.cpp': '', 'low/b.h': '#include "a.h"\n', 'top/a.h': ''}, 1, 'low/b.h:1: low may not include top'),
    ({'low/b.cpp': '#include <x/a.h>\n', 'top/x/a.h': ''}, 1, 'low may not include top'),
    ({'low/b.cpp': '#include <vector>\n#include "SDL.h"\n'}, 0, 'follow'),
    ({'tests/t.cpp': '#include "a.h"\n', 'top/a.h': ''}, 0, 'follow'),
    ({'top/a.cpp': '', 'extra/c.cpp': ''}, 1, 'extra/: a folder of sources with no line'),
    # A header of the module's own wins over a same-named one elsewhere.
    ({'low/b.cpp': '#include "Log.h"\n', 'low/Log.h': '', 'top/Log.h': ''}, 0, 'follow'),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        rules = os.path.join(root, 'rules.md')
        with open(rules, 'w') as f:
            f.write(RULES)
        p = subprocess.run([sys.executable, os.path.join(HERE, 'check_includes.py'), '--root', root,
                            '--rules', rules], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


failed = 0
for files, status, text in CASES:
    code, out = run(files)
    if code != status or text not in out:
        failed += 1
        print(f'FAILED {sorted(files)}: status {code} (want {status}), output:\n{out}')
print(f'{len(CASES) - failed} of {len(CASES)} cases right')
sys.exit(1 if failed else 0)
