#!/usr/bin/python3
"""Plain FTP test server on 127.0.0.1 (pyftpdlib) for the FTP client tests.

Prints "READY <port>" once it listens. Options:
  --root DIR          folder served (required)
  --user/--password   the one account (default "tester" / "secret")
  --no-mlst           a server without MLST/MLSD, so that clients list with LIST
  --throttle BPS      limit the data channel to BPS bytes per second (abort and lock tests)
  --drop-after N      close the first control connection after answering its N-th command (as servers
                      do with idle connections)
  --no-rename-over    refuse RNTO onto an existing file (as some Windows servers do)
  --log FILE          append one line per control connection ("CONNECT") and per command ("CMD <VERB>")
  --log-args          log every command with its argument ("CMD STOR /upd/script")
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--no-mlst", action="store_true")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--log", default="")
    parser.add_argument("--log-args", action="store_true")
    parser.add_argument("--drop-after", type=int, default=0)
    parser.add_argument("--no-rename-over", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elradfmwMT")

    log_path = args.log
    dropped = []  # only the first connection is dropped

    def log(text):
        if log_path:
            with open(log_path, "a", encoding="utf-8") as f:
                f.write(text + "\n")

    class Handler(FTPHandler):
        def on_connect(self):
            log("CONNECT")

        def pre_process_command(self, line, cmd, arg):
            log("CMD " + cmd + (" " + arg if args.log_args and arg and cmd not in ("PASS", "USER") else ""))
            result = super().pre_process_command(line, cmd, arg)
            self.commands_seen = getattr(self, "commands_seen", 0) + 1
            if args.drop_after and self.commands_seen == args.drop_after and not dropped:
                dropped.append(True)
                self.ioloop.call_later(0.1, self.close)
            return result

        def ftp_RNTO(self, path):
            if args.no_rename_over and os.path.exists(path):
                self.respond("550 Cannot rename over an existing file.")
                return
            return super().ftp_RNTO(path)

        def ftp_OPTS(self, line):
            # pyftpdlib always speaks UTF-8 but only knows OPTS MLST; answer the switch clients send.
            if line.strip().upper() == "UTF8 ON":
                self.respond("200 Always in UTF8 mode.")
            else:
                super().ftp_OPTS(line)

    if args.no_mlst:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLST", "MLSD")}
    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.permit_privileged_ports = False
    if args.throttle > 0:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        Handler.dtp_handler = dtp

    # Only errors on stderr: nobody drains the pipe while the tests run.
    config_logging(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 256
    port = server.socket.getsockname()[1]
    print("READY %d" % port, flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
