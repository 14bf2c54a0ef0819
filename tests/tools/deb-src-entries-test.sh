#!/usr/bin/env bash
# The deb-src entries tools/install-deps.sh adds, derived from sample apt configurations in a
# scratch folder: each binary entry gives a source entry with the same archive, suites,
# components and keyring, whatever the mirror and whichever of apt's two formats holds it.
# Usage: deb-src-entries-test.sh DEB_SRC_ENTRIES_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED_STATUS EXPECTED_OUTPUT, with the files of $work/NAME/etc/apt made before.
check() {
    local name=$1 expected_status=$2 expected=$3 output status=0
    output=$(python3 "$script" "$work/$name") || status=$?
    if [[ "$status" -ne "$expected_status" || "$output" != "$expected" ]]; then
        echo "FAILED: $name (status $status, wanted $expected_status)" >&2
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$output") >&2 || true
        failures=$((failures + 1))
    fi
}
apt() { mkdir -p "$work/$1/etc/apt/sources.list.d"; echo "$work/$1/etc/apt"; }

# deb822, two stanzas, comments inside, a disabled one, one that already has both types.
d=$(apt deb822)
cat >"$d/sources.list.d/archive.sources" <<'SRC'
Types: deb
# a comment inside the stanza
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/archive.gpg

types: deb deb-src
uris: https://proxy.invalid:3142/security
suites: bookworm-security
components: main
signed-by: /usr/share/keyrings/security.gpg

Types: deb
URIs: http://disabled.invalid/debian
Suites: bookworm
Components: main
Enabled: no
SRC
echo 'Types: deb' >"$d/sources.list.d/ignored.sources.disabled"
check deb822 0 'Types: deb-src
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb-src
URIs: https://proxy.invalid:3142/security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/security.gpg'

# One-line format in sources.list and in a .list file: options, comments, a deb-src line.
d=$(apt oneline)
cat >"$d/sources.list" <<'SRC'
# deb http://commented.invalid/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/archive.gpg] http://mirror.invalid/debian bookworm main non-free-firmware
deb-src http://mirror.invalid/debian bookworm main
deb http://mirror.invalid/debian bookworm-updates main # trailing comment
SRC
echo 'deb [ trusted=yes ] file:/srv/local-repo ./' >"$d/sources.list.d/local.list"
check oneline 0 'Types: deb-src
URIs: http://mirror.invalid/debian
Suites: bookworm
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb-src
URIs: http://mirror.invalid/debian
Suites: bookworm-updates
Components: main

Types: deb-src
URIs: file:/srv/local-repo
Suites: ./
Trusted: yes'

# A keyring given inline in the entry keeps its lines.
d=$(apt inline-key)
cat >"$d/sources.list.d/inline.sources" <<'SRC'
Types: deb
URIs: http://mirror.invalid/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD9K7
 -----END PGP PUBLIC KEY BLOCK-----
SRC
check inline-key 0 'Types: deb-src
URIs: http://mirror.invalid/debian
Suites: bookworm
Components: main
Signed-By: 
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD9K7
 -----END PGP PUBLIC KEY BLOCK-----'

# Nothing to derive from: a failure, and nothing printed.
apt empty >/dev/null
check empty 1 ''

# No script names a mirror of its own.
if grep -n 'deb\.debian\.org\|ftp\.[a-z.]*debian\|security\.debian\.org' "$(dirname "$script")"/*.sh "$(dirname "$script")"/*.py; then
    echo "FAILED: a script names a package mirror" >&2
    failures=$((failures + 1))
fi

exit $((failures > 0))
