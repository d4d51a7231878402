#!/usr/bin/env bash
# Makes the key-file fixtures of the signature tests with openssl, puttygen and python3.
# Run from anywhere: bash tests/data/signature/make_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
rm -f *.pem *.ppk *.pub
# RSA 2048 keeps the fixtures small; the tests generate a 4096-bit key themselves.
openssl genrsa -traditional -out rsa_pkcs1_private.pem 2048 2>/dev/null
openssl rsa -in rsa_pkcs1_private.pem -pubout -out rsa_spki_public.pem 2>/dev/null
openssl rsa -in rsa_pkcs1_private.pem -RSAPublicKey_out -out rsa_pkcs1_public.pem 2>/dev/null
openssl pkcs8 -topk8 -in rsa_pkcs1_private.pem -v2 aes-256-cbc -passout pass:Fixture-Pass1 \
  -out rsa_pkcs8_encrypted.pem
openssl pkcs8 -topk8 -nocrypt -in rsa_pkcs1_private.pem -out rsa_pkcs8_private.pem
openssl rsa -in rsa_pkcs1_private.pem -aes256 -passout pass:Fixture-Pass1 -traditional \
  -out rsa_pkcs1_encrypted.pem 2>/dev/null
chmod 600 rsa_pkcs1_private.pem
ssh-keygen -y -f rsa_pkcs1_private.pem > rsa_openssh.pub
ssh-keygen -l -E sha256 -f rsa_openssh.pub > rsa_openssh.pub.fingerprint
chmod 644 rsa_pkcs1_private.pem

# PuTTY version 2 files of the same key: encrypted, unencrypted, and copies with CR LF and CR ends.
puttygen rsa_pkcs1_private.pem -O private -o putty_v2_encrypted.ppk --ppk-param version=2 \
  -C "fixture key" --new-passphrase <(echo Fixture-Pass1)
puttygen rsa_pkcs1_private.pem -O private -o putty_v2_plain.ppk --ppk-param version=2 -C "plain fixture key"
sed 's/$/\r/' putty_v2_encrypted.ppk > putty_v2_encrypted_crlf.ppk
tr '\n' '\r' < putty_v2_plain.ppk > putty_v2_plain_cr.ppk
# One changed private line: the MAC must catch it.
python3 - <<'PY'
lines = open('putty_v2_encrypted.ppk').read().split('\n')
i = lines.index(next(l for l in lines if l.startswith('Private-Lines:'))) + 2
c = lines[i][10]
lines[i] = lines[i][:10] + ('A' if c != 'A' else 'B') + lines[i][11:]
open('putty_v2_damaged.ppk', 'w').write('\n'.join(lines))
PY
puttygen rsa_pkcs1_private.pem -O private -o putty_v3.ppk -C "v3 key" --new-passphrase <(echo Fixture-Pass1)

# An OpenSSH line whose integers carry redundant leading zero bytes.
python3 - <<'PY'
import base64, struct
line = open('rsa_openssh.pub').read().split()
blob = base64.b64decode(line[1])
def take(b):
    n = struct.unpack('>I', b[:4])[0]
    return b[4:4 + n], b[4 + n:]
t, rest = take(blob)
e, rest = take(rest)
n, rest = take(rest)
def s(x): return struct.pack('>I', len(x)) + x
padded = s(t) + s(b'\0\0' + e) + s(b'\0\0\0' + n)
open('rsa_openssh_leading_zeros.pub', 'w').write('ssh-rsa ' + base64.b64encode(padded).decode() + ' padded\n')
PY
