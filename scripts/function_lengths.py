#!/usr/bin/env python3
"""Lists the longest C++ functions of the tree, outside tests/.

    python3 scripts/function_lengths.py                 # those over 150 lines
    python3 scripts/function_lengths.py --over 300 --fail

A brace-matching scan of the tracked .cpp/.h/.inl files: comments, strings and
preprocessor lines are blanked, then each brace at namespace or class scope
whose header ends a parameter list opens a function body. A function's length
runs from the line of its name to its closing brace. --fail exits 1 when any
function is longer than --over, for CI.
"""
import argparse
import os
import re
import subprocess
import sys

SOURCES = re.compile(r"\.(cpp|cc|h|hpp|inl)$")
SCOPE_WORDS = re.compile(r"\b(namespace|class|struct|union|enum)\b")
# What may follow a parameter list before the body: qualifiers and a trailing return type.
TAIL = re.compile(r"\)(\s*(const|volatile|noexcept|override|final|mutable|&&?|->\s*[\w:<>,\s*&]+))*\s*$")


def blank(text):
    """Comments, string and char literals and preprocessor lines become spaces; newlines stay."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        m = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + len(m.group(0)))
            end = n if end < 0 else end + len(close)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000) is no char literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def functions(text):
    """Yields (name, first line, last line) for each function body at namespace or class scope."""
    code = blank(text)
    stack = []  # kinds of the open braces: "scope", "function", "other", "init"
    header_start = 0  # offset where the current declaration's text begins
    fn = None  # (name, first line, depth) of the function being read
    line = 1
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        if fn is not None:
            if c == "{":
                stack.append("other")
            elif c == "}":
                stack.pop()
                if len(stack) == fn[2]:
                    yield fn[0], fn[1], line
                    fn = None
                    header_start = i + 1
            continue
        if c in ";":
            header_start = i + 1
        elif c == "}":
            if stack:
                kind = stack.pop()
                if kind != "init":
                    header_start = i + 1
        elif c == "{":
            header = code[header_start:i]
            flat = " ".join(header.split())
            if stack and stack[-1] == "init":
                stack.append("init")
                continue
            if SCOPE_WORDS.match(flat) or flat.startswith("extern") or flat.startswith("template") and SCOPE_WORDS.search(flat) and "(" not in flat:
                stack.append("scope")
                header_start = i + 1
                continue
            # A braced member initializer of a constructor: "x{a}" after ") :".
            ctor = re.search(r"\)\s*(noexcept\s*)?:(?!:)", flat)
            if ctor and re.search(r"[\w>]\s*$", flat) and not re.search(r"\)\s*(const|override|final|noexcept)?\s*$", flat):
                stack.append("init")
                continue
            if "(" in flat and "=" not in flat.split("(")[0] and (TAIL.search(flat) or ctor):
                head = flat.split("(")[0].strip()
                if head and not head.endswith(("if", "for", "while", "switch", "return")):
                    name = head.split()[-1] if head.split() else head
                    # The declaration's first line: past the blank lines its header begins with.
                    lead = header[: len(header) - len(header.lstrip())].count("\n")
                    first = line - header.count("\n") + lead
                    fn = (name, first, len(stack))
                    stack.append("function")
                    continue
            stack.append("other")
            header_start = i + 1


def tracked_sources(root):
    """The sources outside tests/: git's list, or the tree's where it is no checkout."""
    try:
        listed = subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True, check=True).stdout
        names = listed.split("\n")
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, dirs, files in os.walk(root):
            rel = os.path.relpath(folder, root)
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
            names += [os.path.normpath(os.path.join(rel, f)) for f in files]
    return [n for n in names if SOURCES.search(n) and not n.replace(os.sep, "/").startswith("tests/")]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--over", type=int, default=150, help="list functions longer than this many lines")
    ap.add_argument("--fail", action="store_true", help="exit 1 when any function is longer than --over")
    ap.add_argument("paths", nargs="*", help="files to scan (default: the sources outside tests/)")
    args = ap.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = args.paths
    if not paths:
        paths = [os.path.join(root, p) for p in tracked_sources(root)]
    found = []
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError as e:
            sys.exit(f"{path}: {e.strerror}")
        for name, first, last in functions(text):
            length = last - first + 1
            if length > args.over:
                found.append((length, os.path.relpath(path, root) if not args.paths else path, first, name))
    for length, path, first, name in sorted(found, reverse=True):
        print(f"{length:5d}  {path}:{first}  {name}")
    print(f"{len(found)} functions over {args.over} lines")
    return 1 if args.fail and found else 0


if __name__ == "__main__":
    sys.exit(main())
