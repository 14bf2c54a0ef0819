#!/usr/bin/env python3
"""Prints apt source entries (deb822) for the source packages of the archives this machine
already installs binary packages from: one "Types: deb-src" entry for each enabled "deb" entry,
with the same URIs, suites, components and keyring (Signed-By), so apt-get source works behind
whatever mirror or proxy the machine is set up with.

Reads ROOT/etc/apt/sources.list and ROOT/etc/apt/sources.list.d/*.list (one-line format) and
ROOT/etc/apt/sources.list.d/*.sources (deb822), as apt does. ROOT is "/" unless given.
Exits 1 (printing nothing) when no binary entry is found.

Usage: deb-src-entries.py [ROOT]
"""

import glob
import os
import sys

# Options of the one-line format that carry over to a source entry, with their deb822 names.
# The architecture options do not apply to source packages.
ONE_LINE_OPTIONS = {
    "signed-by": "Signed-By",
    "trusted": "Trusted",
    "check-valid-until": "Check-Valid-Until",
}
# Fields of a deb822 entry that carry over unchanged.
DEB822_FIELDS = ["URIs", "Suites", "Components", "Signed-By", "Trusted", "Check-Valid-Until"]


def one_line_entries(path):
    entries = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if words[0] != "deb":
                continue
            words = words[1:]
            options = {}
            if words and words[0].startswith("["):
                # "[a=b c=d]": options up to the closing bracket, possibly spread over words.
                text = []
                while words:
                    word = words.pop(0)
                    text.append(word)
                    if word.endswith("]"):
                        break
                for option in " ".join(text).strip("[]").split():
                    key, _, value = option.partition("=")
                    if key.lower() in ONE_LINE_OPTIONS and value:
                        options[ONE_LINE_OPTIONS[key.lower()]] = value.replace(",", " ")
            if len(words) < 2:
                continue
            entry = {"URIs": words[0], "Suites": words[1]}
            if len(words) > 2:
                entry["Components"] = " ".join(words[2:])
            entry.update(options)
            entries.append(entry)
    return entries


def deb822_entries(path):
    """Each stanza as a dict of field name to its text (continuation lines kept, for an
    inline key in Signed-By)."""
    stanzas = []
    fields = {}
    name = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                if fields:
                    stanzas.append(fields)
                fields, name = {}, None
                continue
            if line[0] in " \t" and name is not None:
                fields[name] += "\n" + line
                continue
            key, sep, value = line.partition(":")
            if not sep:
                continue
            # Field names match without regard to letter case.
            name = next((f for f in fields if f.lower() == key.strip().lower()), key.strip())
            for known in DEB822_FIELDS + ["Types", "Enabled"]:
                if known.lower() == name.lower():
                    name = known
            fields[name] = value.strip()
    if fields:
        stanzas.append(fields)

    entries = []
    for stanza in stanzas:
        if "deb" not in stanza.get("Types", "").split():
            continue
        if stanza.get("Enabled", "yes").strip().lower() == "no":
            continue
        if not stanza.get("URIs") or not stanza.get("Suites"):
            continue
        entries.append({k: stanza[k] for k in DEB822_FIELDS if k in stanza})
    return entries


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "/"
    apt = os.path.join(root, "etc/apt")
    entries = []
    lists = [os.path.join(apt, "sources.list")] + sorted(
        glob.glob(os.path.join(apt, "sources.list.d/*.list")))
    for path in lists:
        if os.path.isfile(path):
            entries += one_line_entries(path)
    for path in sorted(glob.glob(os.path.join(apt, "sources.list.d/*.sources"))):
        entries += deb822_entries(path)
    if not entries:
        return 1
    seen = []
    stanzas = []
    for entry in entries:
        if entry in seen:
            continue
        seen.append(entry)
        stanza = ["Types: deb-src"]
        for field in DEB822_FIELDS:
            if field in entry:
                stanza.append(f"{field}: {entry[field]}")
        stanzas.append("\n".join(stanza))
    print("\n\n".join(stanzas))
    return 0


if __name__ == "__main__":
    sys.exit(main())
