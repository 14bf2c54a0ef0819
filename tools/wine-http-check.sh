#!/usr/bin/env bash
# Runs the Windows HTTP client check (tools/win32-http-check.cpp) under wine64 against a
# hostile HTTP server on 127.0.0.1 started here: whole answers, cut ones, dripped and endless
# ones, a server that never answers and a listener that never accepts.
# Usage: wine-http-check.sh HTTP_CHECK_EXE
set -euo pipefail
check_exe=$1
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

python3 - "$work/ports" <<'PY' &
import os
import socket
import socketserver
import sys
import threading
import time

HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
CHUNKED = HEAD + b"Transfer-Encoding: chunked\r\n\r\n4\r\n1300\r\n"


def forever(sock, piece, gap):
    while True:
        time.sleep(gap)
        sock.sendall(piece)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        head = b""
        while b"\r\n\r\n" not in head:
            got = sock.recv(4096)
            if not got:
                return
            head += got
        case = head.split(b" ", 2)[1].decode().lstrip("/")
        try:
            if case == "complete":
                sock.sendall(HEAD + b"Content-Length: 4\r\nConnection: close\r\n\r\n1300")
            elif case == "closed":
                sock.sendall(b"HTTP/1.0 200 OK\r\n\r\n1300")
            elif case == "chunked":
                sock.sendall(CHUNKED + b"0\r\n\r\n")
            elif case == "error":
                sock.sendall(b"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nConnection: close\r\n\r\n1300")
            elif case == "short":
                sock.sendall(HEAD + b"Content-Length: 10\r\nConnection: close\r\n\r\n1300")
            elif case == "short-held":
                sock.sendall(HEAD + b"Content-Length: 10\r\n\r\n1300")
                time.sleep(30)
            elif case == "drip":
                sock.sendall(HEAD + b"Content-Length: 40\r\n\r\n1")
                forever(sock, b"1", 0.2)
            elif case == "endless-chunked":
                sock.sendall(CHUNKED)
                forever(sock, b"1\r\n1\r\n" * 64, 0.001)
            elif case == "endless-chunked-slow":
                sock.sendall(CHUNKED)
                forever(sock, b"1\r\n1\r\n", 0.2)
            elif case == "chunked-held":
                sock.sendall(CHUNKED)
                time.sleep(30)
            elif case == "silent":
                time.sleep(30)
        except OSError:
            pass  # the client went away


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
# A listener whose queue takes the connection while nobody ever accepts it.
never = socket.socket()
never.bind(("127.0.0.1", 0))
never.listen(8)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(f"{server.server_address[1]} {never.getsockname()[1]}\n")
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/ports" ]] && break; sleep 0.1; done
[[ -s "$work/ports" ]] || { echo "wine-http-check: the test server did not start" >&2; exit 1; }
read -r port never <"$work/ports"

status=0
"$wine" "$check_exe" "$port" "$never" 2>"$work/wine.err" | tr -d '\r' || status=$?
if [[ "$status" -ne 0 ]]; then
    cat "$work/wine.err" >&2
fi
exit "$status"
