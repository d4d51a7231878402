#!/usr/bin/env bash
# Makes a throw-away PKI for the TLS tests in the folder given as $1:
#   ca.pem/ca.key             the test CA the tests trust (as the extra CA file)
#   server.pem/server.key     127.0.0.1 and localhost, signed by the test CA
#   wronghost.pem/.key        signed by the test CA, but for another host name only
#   expired.pem/.key          127.0.0.1, signed by the test CA, valid only in 2020
#   unknownca.pem/.key        127.0.0.1, signed by a CA nobody trusts
set -euo pipefail
d=$1
mkdir -p "$d"
cd "$d"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"

make_ca() { # name subject
  openssl req -x509 $ec -keyout "$1.key" -out "$1.pem" -subj "$2" -days 3 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_csr() { # name
  openssl req -new $ec -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
}
sign() { # name ca san
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "0x$(openssl rand -hex 8)" \
    -days 2 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

make_ca ca "/CN=ZAD Test CA"
make_ca otherca "/CN=ZAD Untrusted CA"
for n in server wronghost expired unknownca; do make_csr $n; done
sign server ca "DNS:localhost,IP:127.0.0.1"
sign wronghost ca "DNS:wrong.example"
sign unknownca otherca "DNS:localhost,IP:127.0.0.1"

# openssl x509 cannot back-date, openssl ca can.
mkdir -p newcerts
: > index.txt
echo 01 > serial
cat > ca.cnf <<'CNF'
[ca]
default_ca = testca
[testca]
dir = .
database = index.txt
new_certs_dir = newcerts
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
CNF
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > expired.ext
openssl ca -config ca.cnf -batch -notext -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem \
  -startdate 20200101000000Z -enddate 20200102000000Z -extfile expired.ext 2>/dev/null
echo OK
