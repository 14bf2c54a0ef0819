#!/usr/bin/env bash
# Runs the editor check (tools/win32-editor-check.cpp) on the 64-bit DLL under wine64 on a
# virtual display.
#   input:  a drag and a click on the panel change parameters, and the host hears of them.
#   update: the options menu's update check, against an HTTP server on 127.0.0.1 started here
#           (answering 1203, 1202, 1203) and against a port where nothing listens; afterwards
#           the server must have been asked exactly three times, for the version, as the
#           product.
# Usage: wine-editor-check.sh EDITOR_CHECK_EXE PLUGIN_DLL input|update
set -euo pipefail
check_exe=$1 plugin=$2 mode=$3
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
    end_wineserver
    rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
screen=(-s "-screen 0 1280x1024x24")
arguments=("$mode" "$plugin")

if [[ "$mode" == update ]]; then
    # One answer per request, in order; every request head is logged.
    python3 - "$work/port" "$work/requests" 1203 1202 1203 <<'PY' &
import http.server
import os
import sys

port_file, log_file, answers = sys.argv[1], sys.argv[2], sys.argv[3:]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_file, "a") as log:
            log.write(f"{self.requestline} | {self.headers.get('User-Agent')}\n")
        body = (answers.pop(0) if answers else "").encode()
        self.send_response(200 if body else 500)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
PY
    server_pid=$!
    for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.1; done
    [[ -s "$work/port" ]] || { echo "wine-editor-check: the test server did not start" >&2; exit 1; }
    # A port where nothing listens: taken from the system, then given back.
    refused=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
    arguments+=("$(cat "$work/port")" "$refused")
fi

status=0
xvfb-run -a "${screen[@]}" timeout --kill-after=10 270 "$wine" "$check_exe" "${arguments[@]}" 2>"$work/wine.err" |
    tr -d '\r' || status=$?
[[ "$status" -ne 124 && "$status" -ne 137 ]] || echo "wine-editor-check: the check did not end within 270 s; stopped" >&2
if [[ "$status" -ne 0 ]]; then
    grep -v '^X connection to' "$work/wine.err" >&2 || true
fi
if [[ "$mode" == update ]]; then
    touch "$work/requests"
    cat "$work/requests"
    expected='GET /music/version/?file=vantrel HTTP/1.1 | Vantrel'
    if [[ "$(grep -c -x -F "$expected" "$work/requests")" -ne 3 || "$(wc -l <"$work/requests")" -ne 3 ]]; then
        echo "wine-editor-check: the server was not asked exactly three times for the version" >&2
        status=1
    fi
fi
exit "$status"
