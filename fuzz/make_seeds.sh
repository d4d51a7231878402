#!/usr/bin/env bash
# Makes the generated seeds of the fuzz corpora from the test fixtures, with openssl and python3:
#   - template_reader, iss_import: the seed texts again as UTF-8 with a byte-order mark, as UTF-16LE and
#     UTF-16BE with a byte-order mark (one with an unpaired surrogate) and in windows-1250 without a mark;
#   - putty_key: the parts of the PuTTY fixture key (flags byte, then SSH strings: the comment and the
#     key's numbers, or the comment and both blobs), plain and with the "encrypted" flag;
#   - pem_key: the PEM fixtures, and the DER body of each kind behind the byte that picks the kind.
# Run from anywhere: bash fuzz/make_seeds.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="$root/fuzz/corpus"
keys="$root/tests/data/signature"

python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
def variants(folder, source, stem):
    text = open(os.path.join(corpus, folder, source), encoding='utf-8', newline='').read()
    out = os.path.join(corpus, folder, stem)
    open(out + '_bom_utf8', 'wb').write(b'\xef\xbb\xbf' + text.encode('utf-8'))
    open(out + '_utf16le', 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
    open(out + '_utf16be', 'wb').write(b'\xfe\xff' + text.encode('utf-16-be'))
    # A lone high surrogate in the first value line that is not a header.
    lines = text.split('\n')
    lines[1] = lines[1] + '\ud800'
    broken = '\n'.join(lines).encode('utf-16-le', 'surrogatepass')
    open(out + '_utf16le_unpaired', 'wb').write(b'\xff\xfe' + broken)
    ansi = text.replace('App', 'Aplik\u00e1cia \u0160\u010d\u0165')
    open(out + '_cp1250', 'wb').write(ansi.encode('cp1250'))
variants('template_reader', 'example.stf', 'example')
variants('iss_import', 'product.iss', 'product')
PY

python3 - "$keys/putty_v2_plain.ppk" "$corpus/putty_key" <<'PY'
import base64, struct, sys
lines = open(sys.argv[1]).read().splitlines()
def block(name):
    i = next(k for k, l in enumerate(lines) if l.startswith(name + ':'))
    n = int(lines[i].split(':')[1])
    return base64.b64decode(''.join(lines[i + 1:i + 1 + n]))
def strings(blob):
    out, pos = [], 0
    while pos + 4 <= len(blob):
        n = struct.unpack('>I', blob[pos:pos + 4])[0]
        out.append(blob[pos + 4:pos + 4 + n])
        pos += 4 + n
    return out
comment = next(l for l in lines if l.startswith('Comment: '))[9:].encode()
s = lambda b: struct.pack('>I', len(b)) + b
public, private = block('Public-Lines'), block('Private-Lines')
_, e, n = strings(public)
numbers = s(comment) + b''.join(s(x) for x in [e, n] + strings(private)[:4])
blobs = s(comment) + s(public) + s(private)
open(sys.argv[2] + '/numbers_plain.bin', 'wb').write(b'\x00' + numbers)
open(sys.argv[2] + '/numbers_encrypted.bin', 'wb').write(b'\x01' + numbers)
open(sys.argv[2] + '/blobs_plain.bin', 'wb').write(b'\x02' + blobs)
open(sys.argv[2] + '/blobs_encrypted.bin', 'wb').write(b'\x03' + blobs)
# One changed number each: every consistency check of the key has a seed that fails it.
parts = [comment, e, n] + strings(private)[:4]
for i, name in [(1, 'e'), (2, 'n'), (3, 'd'), (4, 'p'), (5, 'q'), (6, 'iqmp')]:
    changed = list(parts)
    b = bytearray(changed[i])
    b[len(b) // 2] ^= 0x10
    changed[i] = bytes(b)
    open(sys.argv[2] + '/numbers_bad_' + name + '.bin', 'wb').write(b'\x00' + b''.join(s(x) for x in changed))
PY

mkdir -p "$corpus/pem_key"
cp "$keys"/rsa_*.pem "$corpus/pem_key/"
der() { # kind byte, output name, openssl command writing DER to stdout
  local kind=$1 name=$2
  shift 2
  { printf "\\x$kind"; "$@"; } > "$corpus/pem_key/$name"
}
private="$keys/rsa_pkcs1_private.pem"
der 00 der_pkcs1_private.bin openssl rsa -in "$private" -outform DER 2>/dev/null
der 01 der_pkcs1_public.bin openssl rsa -in "$private" -RSAPublicKey_out -outform DER 2>/dev/null
der 02 der_spki_public.bin openssl rsa -in "$private" -pubout -outform DER 2>/dev/null
der 03 der_pkcs8_private.bin openssl pkcs8 -topk8 -nocrypt -in "$private" -outform DER
der 04 der_pkcs8_encrypted.bin openssl pkcs8 -topk8 -in "$private" -v2 aes-256-cbc -passout pass:Fixture-Pass1 \
  -outform DER
chmod 644 "$corpus"/pem_key/*
