#!/usr/bin/env python3
"""Writes the settings-file fixtures independently of the tool's own code.

golden.ssf holds every key of a settings file, in the file's order, with values that need the field escape
and two proxy passwords sealed for the user key "ProxyPasswords.key" and the machine id "machine-id" of this
folder. The seal is made here with Python's cryptography package from the documented recipe:

  machine GUID bytes = first 16 bytes of HMAC-SHA-256(b"ZADovuDaruzavArorare/machine-guid/1", machine id)
  key  = HKDF-SHA-256(ikm = the user key, salt = machine GUID bytes,
                      info = b"ZADovuDaruzavArorare/settings-proxy-password/1", 32 bytes)
  text = filler + ";" + field-escaped password + ";" + filler, UTF-8
  seal = b"\\x01" + nonce + AES-256-GCM(key, nonce, text, aad = b"\\x01")
  field = every byte as two digits of the protection alphabet, high half first

Run it from anywhere; it rewrites the files beside itself.
"""
import hashlib
import hmac
import os

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

HERE = os.path.dirname(os.path.abspath(__file__))
ALPHABET = ["MW8X", "4nB7", "19it", "AkHU", "JLSj", "YNED", "ZQo5", "bORg",
            "w2mP", "qaC6", "hpTr", "IG3F", "xe0u", "cVly", "sdz", "vKf"]
MACHINE_ID = b"5f2a9c4e1b7d4e3f8a6b0c1d2e3f4a5b"
USER_KEY = hashlib.sha256(b"settings fixture user key").digest()


def escape(text):
    out = []
    for ch in text:
        if ord(ch) < 32 or ch in "#,;<>|":
            out.append("#%02X" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def seal(password, nonce, filler1, filler2):
    guid = hmac.new(b"ZADovuDaruzavArorare/machine-guid/1", MACHINE_ID, hashlib.sha256).digest()[:16]
    key = HKDF(algorithm=hashes.SHA256(), length=32, salt=guid,
               info=b"ZADovuDaruzavArorare/settings-proxy-password/1").derive(USER_KEY)
    text = (filler1 + ";" + escape(password) + ";" + filler2).encode("utf-8")
    data = b"\x01" + nonce + AESGCM(key).encrypt(nonce, text, b"\x01")
    out = []
    for i, b in enumerate(data):
        for j, digit in enumerate((b >> 4, b & 15)):
            entry = ALPHABET[digit]
            out.append(entry[(2 * i + j) % len(entry)])
    return "".join(out)


def main():
    lines = [
        "QX Vare Vodeved Orareru Config #1.00",
        "KeysFolder=" + escape("/home/ann/keys"),
        "TemplateFile=" + escape("/home/ann/templates/Client 3.x.qxt"),
        "SrcFolder=" + escape("/srv/build/Klient ß 3.1"),
        "UpdateFolder=" + escape("/srv/updates/out"),
        "FTPUpdatesFolder=" + escape("/updates/client"),
        "QXServer=" + escape("https://qx.example.com/config"),
        "QXProxyServer=" + escape("proxy.example.com"),
        "QXProxyPort=" + escape("3128"),
        "QXProxyUser=" + escape("ann"),
        "QXProxyPass=" + seal("qx pass; #1 <ok>", bytes(range(12)), "fill one", "fill two"),
        "FTPServer=" + escape("ftp.example.com"),
        "FTPPort=" + escape("21"),
        "FTPUser=" + escape("uploader"),
        "FTPAccount=" + escape("acct,1"),
        "FTPUpdatesPath=" + escape("/updates"),
        "FTPConnectionType=HttpProxyPassive",
        "FTPSSLType=AuthTls",
        "FTPProxyServer=" + escape("tunnel.example.com"),
        "FTPProxyPort=" + escape("8080"),
        "FTPProxyUser=" + escape("tunnel|user"),
        "FTPProxyPass=" + seal("tünnel pass", bytes(range(100, 112)), "Z" * 15, "_ ^!" * 5),
        "FTPHttpAuthType=Ntlm",
        "UpdateDescriptorFile=" + escape("/srv/updates/out/script"),
        "UpdateName=" + escape("Client 3.1.2 #7"),
        "UpdateDesc=" + escape("Fixes:\r\n- printing; export\r\n- <none>\tother"),
        "PreparedUpdateFolder=" + escape("/srv/updates/out"),
    ]
    with open(os.path.join(HERE, "golden.ssf"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + "".join(line + "\r\n" for line in lines).encode("utf-8"))
    with open(os.path.join(HERE, "machine-id"), "wb") as f:
        f.write(MACHINE_ID + b"\n")
    with open(os.path.join(HERE, "ProxyPasswords.key"), "wb") as f:
        f.write(USER_KEY)


if __name__ == "__main__":
    main()
