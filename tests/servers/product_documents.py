#!/usr/bin/python3
"""Writes the three documents a product server publishes for the update tool into a folder that
product_server.py serves:

  qxconfig_bin.php   the product configuration, signed with the trust anchor's private key; it names the
                     public key of the verification-keys list (REGPUBLICKEY=modulus;exponent)
  varquexupdatevk    the verification keys, one [KEY] block per public-key file, signed with the list key
  varquexupdatecnf   the update configuration (FTP server, mode, default path, minimum signatures)

  product_documents.py --out DIR --anchor-key PEM --list-key PEM [--key NAME=PUBFILE ...]
                       [--min-signatures N] [--ftp-server HOST] [--ftp-mode MODE] [--ftp-path PATH]
                       [--only-keys]

The private keys are PEM files made by "openssl genpkey"; the public-key files are what the keys list
carries (one-line OpenSSH public keys or PEM public keys). Signatures are made by the openssl command, so
nothing here computes RSA itself. --only-keys rewrites the verification keys alone (a key registered later).
Every file is written to a temporary name and renamed, so a server never serves half a document.
"""
import argparse
import base64
import os
import re
import subprocess
import sys
import zlib

CRLF = b"\r\n"


def with_crc(value):
    """The value followed by the CRC-32 of its bytes as eight upper-case hexadecimal digits."""
    return value + b"%08X" % (zlib.crc32(value) & 0xFFFFFFFF)


def continued(value, width=60):
    """A long value cut into lines that end in "~", each next one indented, as the product server writes."""
    parts = [value[i:i + width] for i in range(0, len(value), width)] or [b""]
    return b"~\r\n   ".join(parts)


def sign_sha512(key_file, data):
    return subprocess.run(["openssl", "dgst", "-sha512", "-sign", key_file], input=data,
                          stdout=subprocess.PIPE, check=True).stdout


def modulus_exponent(key_file):
    text = subprocess.run(["openssl", "rsa", "-in", key_file, "-noout", "-modulus", "-text"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout.decode()
    modulus = re.search(r"^Modulus=([0-9A-Fa-f]+)$", text, re.M).group(1).upper()
    exponent = re.search(r"publicExponent: \d+ \(0x([0-9a-fA-F]+)\)", text).group(1).upper()
    return modulus.encode(), exponent.encode()


def write_atomically(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def product_configuration(anchor_key, list_key):
    modulus, exponent = modulus_exponent(list_key)
    signed = (b"Quexaly Configuration ver #2.00" + CRLF + b"QXSERVERURL=https://qx.example" + CRLF +
              b"REGPUBLICKEY=" + modulus + b";" + exponent + CRLF)
    signature = with_crc(base64.b64encode(sign_sha512(anchor_key, signed)))
    return signed + b"SIGNATURE=" + signature + CRLF


def verification_keys(list_key, keys):
    body = b"QX update verifykeys ver #1.00" + CRLF
    for name, pub_file in keys:
        with open(pub_file, "rb") as f:
            data = f.read()
        body += (b"[KEY]" + CRLF + b"Name=" + name.encode("cp1250") + CRLF + b"Key=" +
                 continued(with_crc(base64.b64encode(data))) + CRLF + b"[END]" + CRLF)
    signature = with_crc(base64.b64encode(sign_sha512(list_key, body)))
    return body + b"[SIGNATURE]" + CRLF + b"Signature=" + continued(signature) + CRLF


def update_configuration(args):
    lines = [b"QX update configuration ver #1.00"]
    if args.ftp_server:
        lines.append(b"UploadFTPSAddressForVarquexUpdatesCreator=" + args.ftp_server.encode())
    if args.ftp_mode:
        lines.append(b"ServerFtpsMode=" + args.ftp_mode.encode())
    if args.ftp_path:
        lines.append(b"ServerFtpsDefaultPath=" + args.ftp_path.encode())
    lines.append(b"MinUpdateScriptSignatures=%d" % args.min_signatures)
    return CRLF.join(lines) + CRLF


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--anchor-key", required=True)
    parser.add_argument("--list-key", required=True)
    parser.add_argument("--key", action="append", default=[], help="NAME=PUBFILE")
    parser.add_argument("--min-signatures", type=int, default=1)
    parser.add_argument("--ftp-server", default="")
    parser.add_argument("--ftp-mode", default="passive")
    parser.add_argument("--ftp-path", default="")
    parser.add_argument("--only-keys", action="store_true")
    args = parser.parse_args()

    keys = []
    for item in args.key:
        name, sep, pub_file = item.partition("=")
        if not sep or not name or not pub_file:
            parser.error("--key wants NAME=PUBFILE")
        keys.append((name, pub_file))
    os.makedirs(args.out, exist_ok=True)
    write_atomically(os.path.join(args.out, "varquexupdatevk"), verification_keys(args.list_key, keys))
    if not args.only_keys:
        write_atomically(os.path.join(args.out, "qxconfig_bin.php"),
                         product_configuration(args.anchor_key, args.list_key))
        write_atomically(os.path.join(args.out, "varquexupdatecnf"), update_configuration(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
