#!/usr/bin/python3
"""A misbehaving FTP server on 127.0.0.1 (pyftpdlib underneath) for the FTP client's fault tests.

It serves --root for user "tester" / "secret" like ftp_server.py and misbehaves as --fault says:
  endless-listing     MLSD and LIST send entries for ever
  stall-after-stor    takes an upload whole but never sends the reply that ends it
  drop-at-rnfr        closes the control connection when RNFR arrives, without a reply
  drop-after-rnto     renames, then closes the control connection without the reply
  drop-after-rnto-mute  drop-after-rnto, and then takes new connections but never greets them
  mlst-no-such-file   answers MLST of a file named --name with "550 No such file or directory." though it is there
  cut-upload          takes half of the first chunk of an upload to --name, then closes every connection
  stall-upload        takes half of the first chunk of an upload to --name, then reads nothing more and
                      answers nothing, as a server that dies in the middle (the test then stops it)
  truncated-listing   ends every listing with "226 Output truncated to 2 matches" (the listing is whole)
  refuse-clear-text   answers USER with a 421 refusal of sessions without TLS and closes
  tls10-only          no FTP at all: implicit TLS that offers TLS 1.0 only (--cert, --key)
  short-retr          sends only the first half of a download of --name, ends it with 226 as if whole, and
                      answers SIZE with 502, so that the client cannot tell from the transfer
  drop-at-rnfr-after-dele  closes the control connection without a reply at the first RNFR that follows a
                      DELE (the step between deleting an old file and renaming its replacement into place)
  extra-after-size    sends one more reply line nobody asked for ("250 ...") right after its answer to SIZE
  extra-after-epsv    the same right after its answer to EPSV
  double-reply        answers every command named by --verb (default CWD) twice
  mlst-500, mlst-502  answers MLST with "500 Unknown command" or "502 Command not implemented" (MLSD works)
  mlst-550-ambiguous  answers MLST with a 550 that does not say the file is missing ("550 Permission denied")
  echo-password       refuses every login with a 530 reply that repeats the password, as UTF-8 (the bytes it
                      received) or, with --echo-encoding cp1250, in the windows-1250 code page
  need-account        asks for an account after the password (332) and takes any ACCT
  echo-password-form  refuses every login with a 530 reply that repeats the password in the form --echo-form
                      names: cut (all but its last character), split (over the lines of a multi-line reply),
                      upper (upper-cased), percent (its UTF-8 percent-encoded), base64 (its UTF-8 in Base64),
                      mojibake (UTF-8 of Latin-1 of UTF-8); with --echo-at ACCT the password is taken (332)
                      and the refusal of the account repeats it
  stall-retr          a download of --name never starts and gets no reply, as a server that hangs
  refuse-list         refuses to list a folder whose name is --name, with the reply --reply (default
                      "550 Permission denied.")
  stall-upload-mute   stall-upload, and once an upload to --name has begun, new connections are taken but
                      never greeted
  slow-quit           answers QUIT only after a second, so that a client keeps waiting for its goodbye
  long-retr           sends a download of --name followed by --extra bytes more (0: more for ever), as a
                      server that serves another, larger file; its SIZE answer follows --size-reply: refuse
                      (502), larger (the size it sends) or true (the file's own size). When the data
                      connection ends, "SENT <name> <bytes>" goes to the --log file
  slow-dele           deletes at once but answers DELE only after a second
The extra and repeated replies go out in the same write as the answer itself, so that the client reads them
together. Faults that name a file (cut-upload, stall-upload, short-retr, stall-retr, refuse-list, stall-upload-mute,
long-retr)
act on files or folders whose name is --name;
the others act on every command of their kind. With --fault-file FILE the extra and repeated replies go out
only while FILE exists, so that a test can end the fault and see the client work on. --no-rename-over refuses RNTO onto an existing file (550),
--no-rename refuses every RNFR (550), --no-mlst leaves MLST and
MLSD out, so that clients list with LIST. --log FILE appends one line per command ("CMD <VERB>"). Prints
"READY <port>" once it listens.
"""
import argparse
import logging
import os
import socket
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import asynchat  # what pyftpdlib sends through; its own push takes text only

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, DTPHandler, FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

REFUSAL = ("421-Sorry, cleartext sessions and weak ciphers are not accepted on this server.\r\n"
           "421 Please reconnect using TLS security mechanisms.")


def serve_tls10_only(cert, key):
    import ssl
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.set_ciphers("DEFAULT@SECLEVEL=0")
    context.minimum_version = ssl.TLSVersion.TLSv1
    context.maximum_version = ssl.TLSVersion.TLSv1
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("READY %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        conn.settimeout(10)
        try:
            tls = context.wrap_socket(conn, server_side=True)
            tls.sendall(b"220 old server ready\r\n")
            tls.recv(100)
        except (OSError, ssl.SSLError):
            pass
        finally:
            conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--fault", required=True, choices=[
        "endless-listing", "stall-after-stor", "drop-at-rnfr", "drop-after-rnto", "cut-upload", "stall-upload",
        "truncated-listing", "refuse-clear-text", "tls10-only",
        "short-retr", "drop-at-rnfr-after-dele", "extra-after-size", "extra-after-epsv",
        "double-reply", "mlst-500", "mlst-502", "mlst-550-ambiguous", "need-account", "echo-password",
        "echo-password-form", "stall-retr", "refuse-list", "stall-upload-mute", "slow-quit", "long-retr",
        "drop-after-rnto-mute", "mlst-no-such-file", "slow-dele"])
    parser.add_argument("--echo-encoding", default="utf-8", choices=["utf-8", "cp1250"])
    parser.add_argument("--echo-form", default="cut",
                        choices=["cut", "split", "upper", "percent", "base64", "mojibake"])
    parser.add_argument("--echo-at", default="PASS", choices=["PASS", "ACCT"])
    parser.add_argument("--verb", default="CWD")
    parser.add_argument("--fault-file", default="")
    parser.add_argument("--name", default="")
    parser.add_argument("--no-mlst", action="store_true")
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    parser.add_argument("--no-rename-over", action="store_true")
    parser.add_argument("--no-rename", action="store_true")
    parser.add_argument("--log", default="")
    parser.add_argument("--extra", type=int, default=64 * 1024 * 1024)
    parser.add_argument("--size-reply", default="refuse", choices=["refuse", "larger", "true"])
    parser.add_argument("--reply", default="550 Permission denied.")
    args = parser.parse_args()
    fault = args.fault
    if fault == "tls10-only":
        return serve_tls10_only(args.cert, args.key)

    def log(text):
        if args.log:
            with open(args.log, "a", encoding="utf-8") as f:
                f.write(text + "\n")

    def endless(mlsd):
        n = 0
        while True:
            n += 1
            if mlsd:
                yield ("type=file;size=1;modify=20260101000000; endless-%09d.txt\r\n" % n).encode()
            else:
                yield ("-rw-r--r--   1 owner group 1 Jan 01 2026 endless-%09d.txt\r\n" % n).encode()

    def longer(name, data):
        """The file, then filler bytes: --extra of them, or for ever; the count handed out is logged."""
        sent = 0
        try:
            sent += len(data)
            yield data
            chunk = b"X" * 65536
            while args.extra == 0 or sent < len(data) + args.extra:
                part = chunk if args.extra == 0 else chunk[:len(data) + args.extra - sent]
                sent += len(part)
                yield part
        finally:
            log("SENT %s %d" % (name, sent))

    if fault == "stall-upload-mute":
        fault = "stall-upload"
        mute_after_upload = True
    else:
        mute_after_upload = False

    class CutDTP(DTPHandler):
        def handle_read(self):
            handler = self.cmd_channel
            if not getattr(handler, "cut_this_upload", False):
                return super().handle_read()
            chunk = self.recv(65536)
            if chunk and self.file_obj is not None:
                self.file_obj.write(chunk[:len(chunk) // 2])
                self.file_obj.flush()
                if fault == "stall-upload":
                    self.del_channel()
                    return
                self.file_obj.close()
            handler.close()

        handle_read_event = handle_read  # the base class calls this name

    class Handler(FTPHandler):
        last_cmd = ""

        def pre_process_command(self, line, cmd, arg):
            log("CMD " + cmd)
            self.last_cmd = cmd
            if fault == "drop-at-rnfr" and cmd == "RNFR":
                self.close()
                return None
            return super().pre_process_command(line, cmd, arg)

        def respond(self, resp, logfun=logging.debug):
            if args.fault_file and not os.path.exists(args.fault_file):
                return super().respond(resp, logfun)
            if fault == "stall-after-stor" and self.last_cmd == "STOR" and resp.startswith("226"):
                return  # the reply that ends the upload never comes
            if fault == "truncated-listing" and self.last_cmd in ("LIST", "MLSD", "NLST") and \
                    resp.startswith("226"):
                resp = "226-Options: -l\r\n226 Output truncated to 2 matches"
            if (fault == "extra-after-size" and self.last_cmd == "SIZE") or \
                    (fault == "extra-after-epsv" and self.last_cmd == "EPSV"):
                resp += "\r\n250 Stale reply nobody asked for"
            if fault == "need-account" and self.last_cmd == "PASS" and resp.startswith("230"):
                resp = "332 Need account for login."
            if fault == "double-reply" and self.last_cmd == args.verb.upper():
                resp += "\r\n" + resp
            super().respond(resp, logfun)

        def ftp_USER(self, line):
            if fault == "refuse-clear-text":
                self.push(REFUSAL + "\r\n")
                self.close_when_done()
                return
            return super().ftp_USER(line)

        def ftp_STOR(self, file, mode="w"):
            self.cut_this_upload = fault in ("cut-upload", "stall-upload") and os.path.basename(file) == args.name
            return super().ftp_STOR(file, mode)

        def ftp_RNTO(self, path):
            if args.no_rename_over and os.path.exists(path):
                self.respond("550 Cannot rename over an existing file.")
                return
            if fault in ("drop-after-rnto", "drop-after-rnto-mute"):
                os.rename(self._rnfr, path)
                if fault == "drop-after-rnto-mute":
                    PagesHandler.muted = True
                self.close()
                return
            return super().ftp_RNTO(path)

        def ftp_DELE(self, path):
            if fault != "slow-dele":
                return super().ftp_DELE(path)
            os.remove(path)

            def answer():
                try:
                    self.respond("250 File removed.")
                except Exception:
                    pass  # the client has gone

            self.ioloop.call_later(1.0, answer)
            return path

        def ftp_QUIT(self, line):
            if fault != "slow-quit":
                return super().ftp_QUIT(line)
            self.ioloop.call_later(1.0, FTPHandler.ftp_QUIT, self, line)

        def ftp_OPTS(self, line):
            if line.strip().upper() == "UTF8 ON":
                self.respond("200 Always in UTF8 mode.")
            else:
                super().ftp_OPTS(line)

        def ftp_PASS(self, line):
            if fault == "echo-password-form":
                if args.echo_at == "ACCT":
                    self.echo_secret = line
                    self.respond("332 Need account for login.")
                else:
                    self.echo_refusal(line)
                return
            if fault != "echo-password":
                return super().ftp_PASS(line)
            # Commands arrive decoded from UTF-8.
            received = line.encode("cp1250" if args.echo_encoding == "cp1250" else "utf-8")
            asynchat.async_chat.push(self, b"530 Login incorrect for password " + received + b" here.\r\n")

        def echo_refusal(self, password):
            if args.echo_form == "cut":
                text = password[:-1].encode("utf-8")
            elif args.echo_form == "split":
                half = len(password) // 2
                asynchat.async_chat.push(self, ("530-Login incorrect for password %s\r\n %s is wrong\r\n"
                                                "530 Bye.\r\n" % (password[:half], password[half:])).encode())
                return
            elif args.echo_form == "upper":
                text = password.upper().encode("utf-8")
            elif args.echo_form == "percent":
                import urllib.parse
                text = urllib.parse.quote(password.encode("utf-8"), safe="").encode("ascii")
            elif args.echo_form == "base64":
                import base64
                text = base64.b64encode(password.encode("utf-8"))
            else:
                text = password.encode("utf-8").decode("latin-1").encode("utf-8")
            asynchat.async_chat.push(self, b"530 Login incorrect for password " + text + b" here.\r\n")

        def ftp_ACCT(self, line):
            if fault == "echo-password-form" and args.echo_at == "ACCT":
                self.echo_refusal(self.echo_secret)
                return
            self.respond("230 Account accepted.")

        def ftp_MLST(self, path):
            if fault == "mlst-500":
                self.respond('500 Command "MLST" not understood.')
            elif fault == "mlst-502":
                self.respond("502 Command not implemented.")
            elif fault == "mlst-550-ambiguous":
                self.respond("550 Permission denied.")
            elif fault == "mlst-no-such-file" and os.path.basename(path) == args.name:
                self.respond("550 No such file or directory.")
            else:
                return super().ftp_MLST(path)

        def ftp_MLSD(self, path):
            if fault != "endless-listing":
                return super().ftp_MLSD(path)
            self.push_dtp_data(BufferedIteratorProducer(endless(True)), isproducer=True, cmd="MLSD")
            return path

        def ftp_LIST(self, path):
            if fault != "endless-listing":
                return super().ftp_LIST(path)
            self.push_dtp_data(BufferedIteratorProducer(endless(False)), isproducer=True, cmd="LIST")
            return path

    # Faults of downloads and of replacing a file on the server.
    dele_seen = [False]

    class ReplaceFaults(Handler):
        def pre_process_command(self, line, cmd, arg):
            if fault == "drop-at-rnfr-after-dele" and cmd == "RNFR" and dele_seen[0]:
                log("CMD " + cmd)
                dele_seen[0] = False
                self.close()
                return None
            if cmd == "DELE":
                dele_seen[0] = True
            return super().pre_process_command(line, cmd, arg)

        def ftp_RNFR(self, path):
            if args.no_rename:
                self.respond("550 Renaming is not allowed here.")
                return
            return super().ftp_RNFR(path)

        def ftp_SIZE(self, path):
            if fault == "short-retr" or (fault == "long-retr" and args.size_reply == "refuse" and
                                         os.path.basename(path) == args.name):
                self.respond("502 Command not implemented.")
                return
            if fault == "long-retr" and args.size_reply == "larger" and os.path.basename(path) == args.name:
                self.respond("213 %d" % (os.path.getsize(path) + (args.extra or 1 << 40)))
                return
            return super().ftp_SIZE(path)

        def ftp_RETR(self, file):
            if fault == "long-retr" and os.path.basename(file) == args.name:
                with open(file, "rb") as f:
                    data = f.read()
                self.push_dtp_data(BufferedIteratorProducer(longer(os.path.basename(file), data)),
                                   isproducer=True, cmd="RETR")
                return file
            if fault != "short-retr" or os.path.basename(file) != args.name:
                return super().ftp_RETR(file)
            with open(file, "rb") as f:
                data = f.read()
            self.push_dtp_data(data[:len(data) // 2], cmd="RETR")
            return file

    Handler = ReplaceFaults

    Handler.proto_cmds = dict(FTPHandler.proto_cmds)
    Handler.proto_cmds["ACCT"] = dict(perm=None, auth=fault != "echo-password-form", arg=True,
                                      help="Syntax: ACCT <SP> account.")

    # Faults of a server that hangs or keeps folders to itself.
    class PagesHandler(Handler):
        muted = False

        def handle(self):
            if PagesHandler.muted:
                return  # taken, never greeted
            super().handle()

        def ftp_STOR(self, file, mode="w"):
            if mute_after_upload and os.path.basename(file) == args.name:
                PagesHandler.muted = True
            return super().ftp_STOR(file, mode)

        def ftp_RETR(self, file):
            if fault == "stall-retr" and os.path.basename(file) == args.name:
                return None  # no reply, no data: the client waits
            return super().ftp_RETR(file)

        def refused(self, path):
            if fault == "refuse-list" and os.path.basename(path.rstrip("/")) == args.name:
                self.respond(args.reply)
                return True
            return False

        def ftp_MLSD(self, path):
            return None if self.refused(path) else super().ftp_MLSD(path)

        def ftp_LIST(self, path):
            return None if self.refused(path) else super().ftp_LIST(path)

        def ftp_NLST(self, path):
            return None if self.refused(path) else super().ftp_NLST(path)

    Handler = PagesHandler

    if args.no_mlst:
        Handler.proto_cmds = {k: v for k, v in Handler.proto_cmds.items() if k not in ("MLST", "MLSD")}
    authorizer = DummyAuthorizer()
    authorizer.add_user("tester", "secret", os.path.abspath(args.root), perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.banner = "faulty test server ready"
    Handler.permit_privileged_ports = False
    Handler.dtp_handler = CutDTP

    config_logging(level=logging.CRITICAL)
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 64
    print("READY %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
