#!/usr/bin/env python3
"""A product server for the tests: serves the files of a folder over http, or over https when a certificate
is given, on 127.0.0.1 at a free port, and prints "READY <port>".

  product_server.py --root DIR [--cert PEM --key PEM] [--status /path=CODE ...] [--redirect /path=URL ...]
                    [--log FILE] [--delay SECONDS]

Every request is appended to the log file as "GET <path>". A path given with --status is answered with that
status and an empty body; --redirect answers 302 with the given Location; --delay waits before answering
(for time-out tests). Other paths are served from the folder; missing files give 404.
"""
import argparse
import http.server
import os
import ssl
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--status", action="append", default=[])
    parser.add_argument("--redirect", action="append", default=[])
    parser.add_argument("--log")
    parser.add_argument("--delay", type=float, default=0.0)
    args = parser.parse_args()

    statuses = {}
    for item in args.status:
        path, code = item.rsplit("=", 1)
        statuses[path] = int(code)
    redirects = dict(item.split("=", 1) for item in args.redirect)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def do_GET(self):
            if args.log:
                with open(args.log, "a") as log:
                    log.write("GET %s\n" % self.path)
            if args.delay:
                time.sleep(args.delay)
            if self.path in redirects:
                self.send_response(302)
                self.send_header("Location", redirects[self.path])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if self.path in statuses:
                self.send_response(statuses[self.path])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            name = os.path.join(args.root, self.path.lstrip("/"))
            if not os.path.isfile(name):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(name, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("READY %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
