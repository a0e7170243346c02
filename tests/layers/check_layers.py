#!/usr/bin/env python3
"""Checks that every product source includes only headers of its own folder or of folders below it,
and that no file outside desktop/ includes a wx header.

The order runs from the bottom: a lower folder that must reach a higher one declares a small
interface that the higher folder implements, so an include never points upwards.

    check_layers.py ROOT        check the tree below ROOT
    check_layers.py --self-test plant an upward include and a wx include in a scratch tree and
                                make sure both are caught
"""
import os
import re
import sys
import tempfile

# Rank of each product folder; equal ranks may include each other.
RANKS = {
    "platform": 0,
    "resources": 0,  # the string tables compiled into the platform library
    "extractor": 1,
    "backend": 2,
    "Database": 3,
    "settings": 4,
    "generators": 5,
    "app": 6,
    "scheduler": 6,
    "desktop": 7,
}
# Executables that sit on top of every library and may include anything.
TOP_FILES = {os.path.join("app", "main.cpp")}
SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def product_files(root):
    for folder in RANKS:
        base = os.path.join(root, folder)
        for dirpath, _dirs, files in os.walk(base):
            for name in files:
                if name.endswith(SOURCE_EXTENSIONS):
                    path = os.path.join(dirpath, name)
                    yield folder, os.path.relpath(path, root)


def check(root):
    problems = []
    for folder, rel in product_files(root):
        if rel in TOP_FILES:
            continue
        rank = RANKS[folder]
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(2)
                if target.startswith("wx/") and folder != "desktop":
                    problems.append(f"{rel}:{number}: wx header <{target}> outside desktop/")
                    continue
                top = target.split("/", 1)[0]
                if m.group(1) == '"' and "/" in target and top in RANKS and RANKS[top] > rank:
                    problems.append(f"{rel}:{number}: {folder}/ includes \"{target}\" of {top}/, a folder above it")
    return problems


def self_test():
    # Built from parts, so this file's own text holds no wx include line.
    wx_include = "#" + "include <wx/frame.h>\n"
    plants = {
        "backend/Planted.cpp": '#include "Database/QDB.h"\n',
        "generators/Planted.h": wx_include,
        "Database/Fine.cpp": '#include "backend/UrlString.h"\n#include "Database/QDB.h"\n',
        "desktop/Fine.cpp": wx_include + '#include "app/TavrellDoc.h"\n',
        "app/main.cpp": '#include "desktop/MainFrame.h"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in plants.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        problems = check(root)
    caught = {p.split(":", 1)[0] for p in problems}
    expected = {"backend/Planted.cpp", "generators/Planted.h"}
    if caught != expected:
        print("self-test failed: caught", sorted(caught), "expected", sorted(expected))
        return 1
    print("self-test: the planted upward include and wx include were both caught")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layer order")
        return 1
    print("layer order holds")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
