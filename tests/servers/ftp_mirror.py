#!/usr/bin/python3
"""Copies a folder of an FTP server, with everything below it, into a local folder with Python's ftplib, so
that tests can look at what a server holds through a client nobody here wrote:

  ftp_mirror.py --port N --user U --password P --remote PATH --out DIR [--tls explicit|implicit --ca PEM]
                [--host HOST]

Prints one line per file, "<size> <path below PATH>", sorted. TLS connections verify the server's
certificate against the CA file and protect the data connections, resuming the control connection's session
as servers that demand it (vsftpd's require_ssl_reuse) expect.
"""
import argparse
import ftplib
import os
import socket
import ssl
import sys


class ReusingFtpTls(ftplib.FTP_TLS):
    """Explicit TLS whose data connections resume the session of the control connection."""

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size


class ImplicitFtpTls(ReusingFtpTls):
    """TLS from the first byte of the control connection."""

    def connect(self, host="", port=0, timeout=-999, source_address=None):
        self.host, self.port = host, port
        if timeout != -999:
            self.timeout = timeout
        raw = socket.create_connection((host, port), self.timeout)
        self.af = raw.family
        self.sock = self.context.wrap_socket(raw, server_hostname=host)
        self.file = self.sock.makefile("r", encoding=self.encoding)
        self.welcome = self.getresp()
        return self.welcome


def entries(ftp, path):
    """(name, is_folder, size) of the folder's entries, by MLSD where the server has it, else by LIST."""
    try:
        result = []
        for name, facts in ftp.mlsd(path, facts=["type", "size"]):
            kind = facts.get("type", "")
            if kind in ("cdir", "pdir"):
                continue
            result.append((name, kind == "dir", int(facts.get("size", "0") or 0)))
        return result
    except ftplib.error_perm:
        pass
    lines = []
    ftp.retrlines("LIST " + path, lines.append)
    result = []
    for line in lines:
        parts = line.split(None, 8)
        if len(parts) < 9 or parts[8] in (".", ".."):
            continue
        result.append((parts[8], line.startswith("d"), int(parts[4])))
    return result


def mirror(ftp, remote, local, relative, listing):
    os.makedirs(local, exist_ok=True)
    for name, is_folder, size in entries(ftp, remote):
        source = remote + "/" + name
        target = os.path.join(local, name)
        below = relative + "/" + name if relative else name
        if is_folder:
            mirror(ftp, source, target, below, listing)
            continue
        with open(target, "wb") as f:
            ftp.retrbinary("RETR " + source, f.write)
        if os.path.getsize(target) != size:
            raise RuntimeError("%s: listed with %d bytes, %d retrieved" % (source, size, os.path.getsize(target)))
        listing.append("%d %s" % (size, below))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--remote", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--tls", choices=["explicit", "implicit"])
    parser.add_argument("--ca")
    args = parser.parse_args()

    if args.tls:
        context = ssl.create_default_context(cafile=args.ca)
        # Session resumption of the data connections as vsftpd checks it works reliably with TLS 1.2.
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        kind = ImplicitFtpTls if args.tls == "implicit" else ReusingFtpTls
        ftp = kind(context=context, timeout=30, encoding="latin-1")
        ftp.connect(args.host, args.port)
        ftp.login(args.user, args.password)
        ftp.prot_p()
    else:
        ftp = ftplib.FTP(timeout=30, encoding="utf-8")
        ftp.connect(args.host, args.port)
        ftp.login(args.user, args.password)
    listing = []
    remote = "/" + args.remote.strip("/")
    mirror(ftp, remote, args.out, "", listing)
    ftp.quit()
    print("\n".join(sorted(listing)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
