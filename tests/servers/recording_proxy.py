#!/usr/bin/env python3
"""A small HTTP proxy and origin server in one, that records who asked what, for the tests of the product
server's attempt pattern. It listens on 127.0.0.1 at a free port and prints "READY <port>".

  recording_proxy.py --log FILE [--root DIR] [--proxy-status CODE] [--direct-status CODE] [--password PW]

A request in absolute form ("GET http://host/path") is a proxy request: without a Proxy-Authorization header
it is answered 407 with a Basic challenge; with one, a line "PROXY <user> <password-ok|password-wrong> <path>"
is logged and the request is answered with --proxy-status (200 serves the file below --root). A request in
origin form ("GET /path") is a direct request: "DIRECT <path>" is logged and it is answered with
--direct-status the same way. CONNECT is refused with 405 and logged as "CONNECT".
"""
import argparse
import base64
import http.server
import os
import sys
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--root", default="")
    parser.add_argument("--proxy-status", type=int, default=502)
    parser.add_argument("--direct-status", type=int, default=503)
    parser.add_argument("--password", default="")
    args = parser.parse_args()

    def log(line):
        with open(args.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def answer(self, status, path, headers=()):
            body = b""
            if status == 200:
                name = os.path.join(args.root, path.lstrip("/"))
                if os.path.isfile(name):
                    with open(name, "rb") as f:
                        body = f.read()
                else:
                    status = 404
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_CONNECT(self):
            log("CONNECT")
            self.answer(405, "")

        def do_GET(self):
            if self.path.startswith("/"):
                log("DIRECT %s" % self.path)
                self.answer(args.direct_status, self.path)
                return
            path = urllib.parse.urlsplit(self.path).path
            auth = self.headers.get("Proxy-Authorization", "")
            if not auth.startswith("Basic "):
                self.answer(407, "", [("Proxy-Authenticate", 'Basic realm="recording"')])
                return
            user, _, password = base64.b64decode(auth[6:]).decode("utf-8").partition(":")
            ok = "password-ok" if password == args.password else "password-wrong"
            log("PROXY %s %s %s" % (user, ok, path))
            self.answer(args.proxy_status, path)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("READY %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
