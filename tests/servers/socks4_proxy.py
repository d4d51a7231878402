#!/usr/bin/python3
"""SOCKS 4 / 4A proxy on 127.0.0.1 for the FTP client tests (CONNECT only).

Prints "READY <port>". Options: --user NAME (the user id every request must carry), --log FILE (one line per
request: "CONNECT4 <host> <port> <user>" or "CONNECT4A ..."). Only 127.0.0.1 and "localhost" are reached.
"""
import argparse
import socket
import socketserver
import struct
import sys
import threading

from relay import bridge




def read_until_nul(sock):
    out = b""
    while True:
        c = sock.recv(1)
        if not c:
            raise OSError("closed")
        if c == b"\0":
            return out
        out += c
        if len(out) > 255:
            raise OSError("too long")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", default="")
    parser.add_argument("--log", default="")
    args = parser.parse_args()
    lock = threading.Lock()

    def log(text):
        if args.log:
            with lock, open(args.log, "a", encoding="utf-8") as f:
                f.write(text + "\n")

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            client = self.request
            try:
                head = b""
                while len(head) < 8:
                    chunk = client.recv(8 - len(head))
                    if not chunk:
                        return
                    head += chunk
                version, command, port = struct.unpack(">BBH", head[:4])
                ip = head[4:8]
                user = read_until_nul(client).decode("latin-1")
                kind = "CONNECT4"
                host = socket.inet_ntoa(ip)
                if ip[:3] == b"\0\0\0" and ip[3] != 0:
                    host = read_until_nul(client).decode("latin-1")
                    kind = "CONNECT4A"
                log("%s %s %d %s" % (kind, host, port, user))
                if version != 4 or command != 1 or (args.user and user != args.user) or \
                        host not in ("127.0.0.1", "localhost"):
                    client.sendall(b"\0\x5b" + b"\0" * 6)
                    return
                upstream = socket.create_connection(("127.0.0.1", port), timeout=10)
                upstream.settimeout(None)
                client.sendall(b"\0\x5a" + struct.pack(">H", port) + socket.inet_aton("127.0.0.1"))
            except OSError:
                return
            bridge(client, upstream)

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
