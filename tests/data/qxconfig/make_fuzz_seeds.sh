#!/usr/bin/env bash
# Makes the seed documents of the qxconfig and update_config fuzz targets (fuzz/corpus/...). The product
# configuration seed is signed by a throw-away key made here; its REGPUBLICKEY is another throw-away key.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$tmp/anchor.pem" 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$tmp/list.pem" 2>/dev/null
mod=$(openssl rsa -in "$tmp/list.pem" -noout -modulus | cut -d= -f2)
q="$root/fuzz/corpus/qxconfig"
printf 'Quexaly Configuration ver #2.00\r\nQXSERVERURL=https://qx.example\r\nREGPUBLICKEY=%s;10001\r\nRAURL=ra~\r\n  .example~\r\n/x\r\nCOMPANYX=QUJD12345678\r\n' "$mod" > "$tmp/signed"
sig=$(openssl dgst -sha512 -sign "$tmp/anchor.pem" "$tmp/signed" | base64 -w0)
crc=$(python3 -c "import zlib,sys; print('%08X' % (zlib.crc32(sys.argv[1].encode()) & 0xffffffff))" "$sig")
{ cat "$tmp/signed"; printf 'junk line\r\nSIGNATURE=%s%s\r\nQXSERVERURL=late\r\n' "$sig" "$crc"; } > "$q/signed.txt"
printf 'Quexaly Configuration ver #2.00\nqxserverurl = x\nREGPUBLICKEY=;01\nREGPUBLICKEY=AB;CD;EF\nSIGNATURE=\n' > "$q/odd.txt"
printf 'Quexaly Configuration ver #2.00\rA=b~\r~\r\rSIGNATURE=QUFB00000000\r' > "$q/cr.txt"
u="$root/fuzz/corpus/update_config"
printf 'QX update configuration ver #1.00\r\nUpdateAddressForVarquex = https://upd.example\r\nUploadFtpsAddressForVarquexUpdatesCreator=ftp.example\r\nServerFtpsMode=passive\r\nServerFtpsDefaultPath=updates\r\nMinUpdateScriptSignatures = 2\r\n' > "$u/full.txt"
printf 'qx update configuration ver #1.00\n# MinUpdateScriptSignatures=3\n// x=1\n* y=2\n=z\nminupdatescriptsignatures=-2147483648\n' > "$u/comments.txt"
