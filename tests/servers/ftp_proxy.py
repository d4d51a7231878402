#!/usr/bin/python3
"""FTP proxy on 127.0.0.1 in the "USER user@host[:port]" style, for the FTP client tests.

The client logs in to the proxy with USER user@host:port; the proxy connects to that server (127.0.0.1 or
localhost only), logs in there as "user" and from then on relays the control connection. Passive (PASV, EPSV)
and active (PORT, EPRT) data connections are relayed through listeners of the proxy.
Prints "READY <port>". Option --log FILE: one line per session ("LOGIN <user> <host> <port>").
"""
import argparse
import re
import socket
import socketserver
import sys
import threading

from relay import bridge






class Lines:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def readline(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buf += data
        line, self.buf = self.buf.split(b"\n", 1)
        return line + b"\n"

    def reply(self):
        """A whole reply (multi-line aware) as bytes, and its code."""
        first = self.readline()
        if first is None:
            return None, 0
        text = first
        code = first[:3]
        if first[3:4] == b"-":
            while True:
                line = self.readline()
                if line is None:
                    break
                text += line
                if line[:3] == code and line[3:4] == b" ":
                    break
        return text, int(code) if code.isdigit() else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", default="")
    args = parser.parse_args()
    lock = threading.Lock()

    def log(text):
        if args.log:
            with lock, open(args.log, "a", encoding="utf-8") as f:
                f.write(text + "\n")

    def listener():
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        s.listen(1)
        s.settimeout(30)
        return s

    def accept_and_bridge(lsock, connect_to):
        """Accepts one connection on lsock and bridges it with a new connection to connect_to."""
        try:
            a, _ = lsock.accept()
            b = socket.create_connection(connect_to, timeout=30)
            a.settimeout(None)
            b.settimeout(None)
        except OSError:
            return
        finally:
            lsock.close()
        bridge(a, b)

    def connect_passive(upstream_host, port):
        """Proxy side of a passive data connection: a listener for the client, bridged to the server's port."""
        lsock = listener()
        threading.Thread(target=accept_and_bridge, args=(lsock, (upstream_host, port)), daemon=True).start()
        return lsock.getsockname()[1]

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            client = self.request
            cl = Lines(client)
            client.sendall(b"220 FTP proxy ready\r\n")
            line = cl.readline()
            if not line or not line.upper().startswith(b"USER "):
                client.sendall(b"530 Login with USER user@host first\r\n")
                return
            m = re.match(rb"USER (.*)@([^@:]+)(?::(\d+))?\r?\n$", line, re.I)
            if not m or m.group(2) not in (b"127.0.0.1", b"localhost"):
                client.sendall(b"530 Unknown server\r\n")
                return
            user, host, port = m.group(1), m.group(2).decode(), int(m.group(3) or 21)
            log("LOGIN %s %s %d" % (user.decode("latin-1"), host, port))
            try:
                upstream = socket.create_connection(("127.0.0.1", port), timeout=30)
            except OSError:
                client.sendall(b"421 Cannot reach the server\r\n")
                return
            ul = Lines(upstream)
            ul.reply()  # the server's greeting
            upstream.sendall(b"USER " + user + b"\r\n")
            text, _ = ul.reply()
            client.sendall(text)
            while True:
                line = cl.readline()
                if line is None:
                    break
                verb = line.split(b" ", 1)[0].strip().upper()
                if verb in (b"PASV", b"EPSV"):
                    upstream.sendall(b"PASV\r\n")
                    text, code = ul.reply()
                    if code != 227:
                        client.sendall(text)
                        continue
                    nums = re.search(rb"(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)", text).groups()
                    server_port = int(nums[4]) * 256 + int(nums[5])
                    mine = connect_passive("127.0.0.1", server_port)
                    if verb == b"EPSV":
                        client.sendall(b"229 Entering Extended Passive Mode (|||%d|)\r\n" % mine)
                    else:
                        client.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (mine // 256, mine % 256))
                    continue
                if verb in (b"PORT", b"EPRT"):
                    arg = line.split(b" ", 1)[1].strip()
                    if verb == b"PORT":
                        n = arg.split(b",")
                        client_port = int(n[4]) * 256 + int(n[5])
                    else:
                        client_port = int(arg.split(arg[:1])[3])
                    lsock = listener()
                    mine = lsock.getsockname()[1]
                    threading.Thread(target=accept_and_bridge, args=(lsock, ("127.0.0.1", client_port)),
                                     daemon=True).start()
                    upstream.sendall(b"PORT 127,0,0,1,%d,%d\r\n" % (mine // 256, mine % 256))
                    text, _ = ul.reply()
                    client.sendall(text)
                    continue
                upstream.sendall(line)
                text, code = ul.reply()
                if text is None:
                    break
                client.sendall(text)
                # A preliminary reply is followed by the final one of the same command.
                while 100 <= code < 200:
                    text, code = ul.reply()
                    if text is None:
                        break
                    client.sendall(text)
                if verb == b"QUIT":
                    break
            upstream.close()

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
