#!/usr/bin/python3
"""Verifies the signature blocks of an update descriptor with tools nobody here wrote:

  verify_descriptor_signatures.py DESCRIPTOR PUBFILE...

The signed part is every byte before the first "[SIGNATURE]" line; its update hash is SHA-512 over the
part followed by its MD5 (hashlib). For every block, the key named by its ID (the lower-case hexadecimal
SHA-256 fingerprint of the public key, as "ssh-keygen -l -E sha256" computes it from a one-line OpenSSH
public key file) must be one of PUBFILE; the Data value (continued over "~" lines, CRC-32 suffix checked and
removed) must verify with "openssl pkeyutl -verify -pkeyopt digest:sha512" against the hash, with the public
key converted to PEM by "ssh-keygen -e -m PKCS8".

Prints "VERIFIED <count> <id>..." and exits 0 when every block verifies; else prints what failed and exits 1.
"""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import zlib


def fingerprint_hex(pub_file):
    out = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f", pub_file], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True).stdout.decode()
    b64 = out.split()[1].split(":", 1)[1]
    return base64.b64decode(b64 + "=" * (-len(b64) % 4)).hex()


def blocks(text):
    """The (ID, Data) of every [SIGNATURE] ... [END] block, and the offset of the first block's line."""
    lines = text.splitlines(keepends=True)
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line))
    first = None
    found = []
    i = 0
    while i < len(lines):
        if lines[i].strip().upper() != b"[SIGNATURE]":
            i += 1
            continue
        if first is None:
            first = starts[i]
        ident, data = None, None
        i += 1
        while i < len(lines) and lines[i].strip().upper() != b"[END]":
            entry = lines[i].strip()
            if entry.upper().startswith(b"ID="):
                ident = entry[3:].strip()
            elif entry.upper().startswith(b"DATA="):
                value = entry[5:].strip()
                while value.endswith(b"~") and i + 1 < len(lines):
                    i += 1
                    value = value[:-1] + lines[i].strip()
                data = value
            i += 1
        found.append((ident, data))
        i += 1
    return first, found


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    with open(sys.argv[1], "rb") as f:
        text = f.read()
    keys = {fingerprint_hex(p): p for p in sys.argv[2:]}
    first, found = blocks(text)
    if first is None or not found:
        print("no signature blocks")
        return 1
    signed = text[:first]
    update_hash = hashlib.sha512(signed + hashlib.md5(signed).digest()).digest()
    problems = []
    ids = []
    with tempfile.TemporaryDirectory() as tmp:
        hash_file = os.path.join(tmp, "hash")
        with open(hash_file, "wb") as f:
            f.write(update_hash)
        for number, (ident, data) in enumerate(found, 1):
            ident = (ident or b"").decode("latin-1")
            if ident.lower() not in keys:
                problems.append("block %d: no key with ID %s" % (number, ident))
                continue
            if not data or len(data) <= 8 or b"%08X" % (zlib.crc32(data[:-8]) & 0xFFFFFFFF) != data[-8:]:
                problems.append("block %d: bad Data check suffix" % number)
                continue
            sig_file = os.path.join(tmp, "sig%d" % number)
            pem_file = os.path.join(tmp, "key%d.pem" % number)
            with open(sig_file, "wb") as f:
                f.write(base64.b64decode(data[:-8], validate=True))
            pem = subprocess.run(["ssh-keygen", "-e", "-m", "PKCS8", "-f", keys[ident.lower()]],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout
            with open(pem_file, "wb") as f:
                f.write(pem)
            result = subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", pem_file, "-pkeyopt",
                                     "digest:sha512", "-in", hash_file, "-sigfile", sig_file],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if result.returncode != 0:
                problems.append("block %d (%s): openssl: %s" % (number, ident, result.stdout.decode().strip()))
                continue
            ids.append(ident)
    if problems:
        print("\n".join(problems))
        return 1
    print("VERIFIED %d %s" % (len(ids), " ".join(ids)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
