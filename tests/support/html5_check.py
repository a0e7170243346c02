#!/usr/bin/python3
"""Parses every HTML output in the given folders with html5lib and prints each parse error as
"file:line:col: code (the line)". Exit status 0 when no error is left, 1 when some are, 77 when
html5lib is missing.

A few outputs keep markup written exactly as their generators must write it (the statistics page,
the channel instructions page, the applet pages' Java notice, the HTML site map's breadcrumb);
the errors that markup gives, on exactly those lines, are counted apart as "kept" and fail nothing.
Usage: html5_check.py [--quiet] FOLDER...  (files *.htm and *.html, not recursive)
"""
import os
import re
import sys

try:
    import html5lib
except ImportError:
    print("python3-html5lib is not installed")
    sys.exit(77)

# (file name, error code, the whole line the error is on; both as regular expressions)
CRUMB = r'<a href="[^"]*">.*</a> :(<tr bgcolor=.*)?'
KEPT = [
    # The statistics page opens with "<html>" and has a second body tag.
    (r".*_Database\.htm", "expected-doctype-but-got-start-tag", r"<html>"),
    (r".*_Database\.htm", "unexpected-start-tag", r'<body><div align="left">'),
    # The channel instructions page opens with "<html>".
    (r".*_Channel\.htm", "expected-doctype-but-got-start-tag", r"<html>"),
    # The applet pages' notice closes its bold text while the paragraph in it is open.
    (r".*_(Index|Tree)Applet\.htm", "adoption-agency-1.3", r"</B>"),
    # The HTML site map's folder pages put the breadcrumb's links inside its table.
    (r".*_\d+_\d+\.htm", "unexpected-start-tag-implies-table-voodoo", CRUMB),
    (r".*_\d+_\d+\.htm", "unexpected-end-tag-implies-table-voodoo", CRUMB),
]


def check(path):
    """The errors of one file: [(line, col, code, text of the line, kept)]."""
    with open(path, "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(strict=False)
    parser.parse(data, transport_encoding="utf-8")
    lines = data.decode("utf-8", "replace").splitlines()
    name = os.path.basename(path)
    found = []
    for (line, col), code, _ in parser.errors:
        text = lines[line - 1] if 0 < line <= len(lines) else ""
        kept = any(re.fullmatch(pattern, name) and code == want and re.fullmatch(expr, text)
                   for pattern, want, expr in KEPT)
        found.append((line, col, code, text, kept))
    return found


def main(argv):
    quiet = "--quiet" in argv
    folders = [a for a in argv if a != "--quiet"]
    files = errors = kept = 0
    for folder in folders:
        if not os.path.isdir(folder):
            print(f"{folder}: not a folder")
            errors += 1
            continue
        for name in sorted(os.listdir(folder)):
            if not (name.endswith(".htm") or name.endswith(".html")):
                continue
            files += 1
            for line, col, code, text, allowed in check(os.path.join(folder, name)):
                if allowed:
                    kept += 1
                    if not quiet:
                        print(f"kept {name}:{line}:{col}: {code} ({text[:120]})")
                else:
                    errors += 1
                    print(f"{name}:{line}:{col}: {code} ({text[:120]})")
    print(f"{files} files, {errors} errors, {kept} kept")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
