#!/usr/bin/env python3
"""Dependencies point down: each layer of the C++ tree includes only the layers below it.

  core (src/core)       the core alone
  config, qt, sdl       the core and their own folder
  lib (src/lib), the program (src/*.cpp)   anything

The core's build names no file outside src/core either (the page, the icons, the configuration's
data reach it through the configuration), so it builds on its own.

  check_layers.py SOURCE_DIR      prints each line that breaks a rule; fails if there is one
"""
import pathlib
import re
import sys

# The layers by folder, the deepest first, and what each may include; a layer left out of MAY may
# include anything.
LAYERS = [('src/core', 'core'), ('src/qt', 'qt'), ('src/sdl', 'sdl'), ('src/lib', 'lib'), ('config', 'config')]
MAY = {
    'core': {'core'},
    'config': {'core', 'config'},
    'qt': {'core', 'qt'},
    'sdl': {'core', 'sdl'},
}
# The folders that includes start from besides the including file's own: "core/...", "qt/..." from
# src/, "config/..." from the top.
INCLUDE_ROOTS = ['src', '.']
CXX_SUFFIXES = ('.cpp', '.hpp', '.h', '.cc', '.cpp.in', '.hpp.in', '.h.in')

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# A file above src/core ("..", the source tree's variables) or a folder of the tree named by its path.
CORE_BUILD_OUTSIDE = re.compile(
    r'(^|[^.])\.\.([^.]|$)|(CMAKE|PROJECT)_SOURCE_DIR|(^|[^A-Za-z0-9_])(ui|icons|config|tools|src)/')


def layer_of(rel):
    """The layer of a file of the tree by its path from the top: a layer's name, "program" for the
    files of src/ itself, or None outside the layers (tools, tests, the page)."""
    for folder, layer in LAYERS:
        if rel.is_relative_to(folder):
            return layer
    if rel.parent == pathlib.PurePath('src'):
        return 'program'
    return None


def included_layer(top, including, quote, name):
    """The layer of the file that `#include` names, "outside" for a file of the tree in no layer, or
    None for a header of the system or of a library."""
    dirs = ([including.parent] if quote == '"' else []) + [top / r for r in INCLUDE_ROOTS]
    for d in dirs:
        found = (d / name).resolve()
        if found.is_file() and found.is_relative_to(top):
            return layer_of(found.relative_to(top)) or 'outside'
    # Generated headers (core/version.hpp) are named as their layer's.
    first = name.split('/', 1)[0]
    return first if '/' in name and first in {layer for _, layer in LAYERS} else None


def check_includes(top):
    faults = []
    for folder, layer in LAYERS:
        if layer not in MAY:
            continue
        for path in sorted((top / folder).rglob('*')):
            if not path.is_file() or not path.name.endswith(CXX_SUFFIXES):
                continue
            for number, line in enumerate(path.read_text(encoding='utf-8', errors='replace').splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = included_layer(top, path, m.group(1), m.group(2))
                if target is not None and target not in MAY[layer]:
                    allowed = ' and '.join(sorted(MAY[layer]))
                    faults.append(f'{path.relative_to(top)}:{number}: {layer} includes {m.group(2)} ({target}); '
                                  f'it may include {allowed} only')
    return faults


def check_core_build(top):
    faults = []
    core = top / 'src/core'
    for path in sorted(p for p in core.rglob('*') if p.name == 'CMakeLists.txt' or p.suffix == '.cmake'):
        for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            if CORE_BUILD_OUTSIDE.search(line):
                faults.append(f'{path.relative_to(top)}:{number}: the core\'s build names a file outside src/core: '
                              f'{line.strip()}')
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    top = pathlib.Path(sys.argv[1]).resolve()
    faults = check_includes(top) + check_core_build(top)
    for f in faults:
        print(f)
    if faults:
        sys.exit(1)
    print('the layers include only what lies below them; the core\'s build stays in src/core')


if __name__ == '__main__':
    main()
