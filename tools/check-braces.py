#!/usr/bin/env python3
"""Fails when the body of an if, else, for or while is not in braces.

clang-format settles where braces go (Allman) but not whether a one-statement body has them; we
always brace, so a line added under an unbraced if can never slip outside it.

usage: check-braces.py [FILE...]   (default: every C and C++ source git knows)
"""
import re
import subprocess
import sys

KEYWORD = re.compile(r"^(?:\}\s*)?(else\s+if|if\s+constexpr|if|for|while|else)\b")


def code_only(text):
    """The text with comments, string and character literals blanked, line ends kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + "".join("\n" if ch == "\n" else " " for ch in text[i + 2:end - 1]))
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator: 1'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * max(0, j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def close_of(lines, row, col):
    """(row, col) just past the parenthesis that closes the one at lines[row][col]."""
    depth = 0
    while row < len(lines):
        line = lines[row]
        while col < len(line):
            if line[col] == "(":
                depth += 1
            elif line[col] == ")":
                depth -= 1
                if depth == 0:
                    return row, col + 1
            col += 1
        row, col = row + 1, 0
    return None


def next_code(lines, row):
    row += 1
    while row < len(lines) and not lines[row].strip():
        row += 1
    return lines[row].strip() if row < len(lines) else ""


def faults(path):
    with open(path, encoding="utf-8") as f:
        lines = code_only(f.read()).split("\n")
    found = []
    continued = False
    for row, raw in enumerate(lines):
        line = raw.strip()
        directive = continued or line.startswith("#")
        continued = raw.rstrip().endswith("\\")
        if directive:
            continue
        match = KEYWORD.match(line)
        if not match:
            continue
        keyword = match.group(1)
        start = raw.index(line) + match.end()
        if keyword == "else":
            rest = raw[start:].strip()
            if rest.startswith("if"):
                continue  # checked as the "if" it starts
        else:
            paren = raw.find("(", start)
            if paren < 0:
                continue
            end = close_of(lines, row, paren)
            if end is None:
                continue
            row, col = end
            rest = lines[row][col:].strip()
            if keyword == "while" and rest.startswith(";"):
                continue  # the end of a do-while, or an empty spin on purpose
        if rest == "":
            if next_code(lines, row).startswith("{"):
                continue
        elif rest.startswith("{"):
            continue
        shown = "if" if "if" in keyword else keyword
        found.append(f"{path}:{row + 1}: the body of this {shown} has no braces")
    return found


def main(argv):
    files = argv[1:] or subprocess.run(
        ["git", "ls-files", "*.cpp", "*.h", "*.c"], capture_output=True, text=True, check=True
    ).stdout.split()
    found = [fault for path in files for fault in faults(path)]
    for fault in found:
        print(fault)
    if found:
        print(f"braces: {len(found)} bodies without braces", file=sys.stderr)
        return 1
    print(f"braces: {len(files)} files brace every body")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
