#!/usr/bin/env bash
# Starts the local servers of the tests with a demo product, so that a person can walk the whole wizard by
# hand: an HTTPS product server with a product configuration, verification keys and an update
# configuration, a plain FTP server (pyftpdlib), and, where they can run, vsftpd with explicit and implicit
# TLS, a SOCKS 5 proxy (microsocks) and an HTTP proxy with CONNECT (tinyproxy). Everything lives in a
# temporary folder made at start: the test CA and the server certificate, the trust anchor and the key of
# the keys list, two demo signing keys, the passwords, a configuration folder of the demo's own (so the
# operator's own settings are not touched), the demo product and its template. It prints what to type on
# each page and stops everything on Ctrl+C.
#
#   scripts/demo-servers.sh [--app]     --app also starts the tool (build/app/ZADovuDaruzavArorare)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
servers=$root/tests/servers
app=$root/build/app/ZADovuDaruzavArorare
start_app=0
for arg in "$@"; do
  case $arg in
    --app) start_app=1 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $arg" >&2; exit 2 ;;
  esac
done

# Debian's python3 has the server modules; another python3 earlier on the PATH may not.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in "$python" openssl puttygen; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
"$python" -c 'import pyftpdlib' 2>/dev/null || { echo "python3-pyftpdlib is missing: run scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zad-demo.XXXXXX")
pids=()
cleanup() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
  echo "Demo servers stopped, $work removed."
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# vsftpd drops to an unprivileged user for the anonymous sessions: its folders must be open to it, the
# secrets stay in a folder of their own.
chmod 0755 "$work"
private=$work/private
mkdir -m 0700 "$private"
random_password() { # letters, digits and a sign: meets the key-password rules of the signature dialog
  printf 'Demo-%s-%s9' "$(openssl rand -hex 3)" "$(openssl rand -hex 3 | tr 'a-f' 'A-F')"
}

# Waits for "READY <port>" in the output file of a server and prints the port.
wait_ready() { # file pid
  for _ in $(seq 1 200); do
    if grep -q '^READY ' "$1" 2>/dev/null; then sed -n 's/^READY \([0-9]*\).*/\1/p' "$1" | head -1; return 0; fi
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "server did not start:" >&2; cat "$1" >&2; return 1
}
free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_port() { # port pid
  for _ in $(seq 1 100); do
    "$python" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$1" \
      2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

echo "Making the demo's keys, certificates and product in $work ..."

# The test CA and a server certificate for 127.0.0.1 and localhost.
pki=$work/pki
mkdir -p "$pki"
(
  cd "$pki"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Demo CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    > server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
    -out server.pem 2>/dev/null
  chmod 0644 server.key
)

# The trust anchor (its public half is what the tool trusts), the key of the verification-keys list and two
# signing keys in password-protected PuTTY files with their OpenSSH public keys.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$private/anchor.key" 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$private/list.key" 2>/dev/null
keys=$work/keys
mkdir -p "$keys"
key_password=$(random_password)
printf '%s\n' "$key_password" > "$private/key-password"
for n in 1 2; do
  puttygen -q -t rsa -b 2048 -C "demo signer $n" --ppk-param version=2 \
    --new-passphrase "$private/key-password" -o "$keys/demo-signer-$n.ppk"
  puttygen "$keys/demo-signer-$n.ppk" --old-passphrase "$private/key-password" -O public-openssh \
    -o "$keys/demo-signer-$n.pub"
done

# The tool's configuration folder of the demo: the trust anchor and the extra CA file.
export XDG_CONFIG_HOME=$work/config
config=$XDG_CONFIG_HOME/ZADovuDaruzavArorare
mkdir -p "$config"
openssl pkey -in "$private/anchor.key" -pubout -out "$config/qxconfig-key.pem"
cp "$pki/ca.pem" "$config/extra-ca.pem"

# The demo product, its template and an empty folder for the prepared update.
"$python" "$servers/demo_product.py" --out "$work/product"
mkdir -p "$work/prepared"

# The FTP servers: pyftpdlib (plain FTP), and vsftpd with TLS when it can run (it needs root rights).
ftp_password=$(random_password)
mkdir -p "$work/ftp/updates"
"$python" "$servers/ftp_server.py" --root "$work/ftp" --user demo --password "$ftp_password" \
  > "$work/ftp.out" 2>&1 &
pids+=($!)
ftp_port=$(wait_ready "$work/ftp.out" $!)

vsftpd_ports=()
if [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/vsftpd ]; then
  for kind in explicit implicit; do
    dir=$work/vsftpd-$kind
    mkdir -p "$dir/root/pub/updates" "$dir/empty"
    chmod 0755 "$dir" "$dir/root"
    chmod 0777 "$dir/root/pub" "$dir/root/pub/updates"
    port=$(free_port)
    {
      printf 'listen=YES\nlisten_address=127.0.0.1\nlisten_port=%s\nbackground=NO\n' "$port"
      printf 'anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nwrite_enable=YES\n'
      printf 'anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\n'
      printf 'pasv_enable=YES\npasv_address=127.0.0.1\nseccomp_sandbox=NO\nxferlog_enable=NO\n'
      printf 'dirmessage_enable=NO\nuse_localtime=NO\nanon_root=%s\nsecure_chroot_dir=%s\n' "$dir/root" "$dir/empty"
      printf 'ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n'
      printf 'require_ssl_reuse=YES\nrsa_cert_file=%s\nrsa_private_key_file=%s\n' "$pki/server.pem" "$pki/server.key"
      if [ "$kind" = implicit ]; then printf 'implicit_ssl=YES\n'; fi
    } > "$dir/vsftpd.conf"
    /usr/sbin/vsftpd "$dir/vsftpd.conf" > "$dir/vsftpd.out" 2>&1 &
    pids+=($!)
    wait_port "$port" $! || { echo "vsftpd did not start:" >&2; cat "$dir/vsftpd.out" >&2; exit 1; }
    vsftpd_ports+=("$port")
  done
fi

# Proxies, when installed.
proxy_user=demo
proxy_password=$(random_password)
socks_port=""
if command -v microsocks >/dev/null; then
  socks_port=$(free_port)
  microsocks -i 127.0.0.1 -p "$socks_port" -u "$proxy_user" -P "$proxy_password" > "$work/socks.out" 2>&1 &
  pids+=($!)
  wait_port "$socks_port" $! || socks_port=""
fi
http_proxy_port=""
if command -v tinyproxy >/dev/null; then
  http_proxy_port=$(free_port)
  printf 'Listen 127.0.0.1\nPort %s\nTimeout 60\nMaxClients 50\nLogLevel Critical\nAllow 127.0.0.1\n' \
    "$http_proxy_port" > "$private/tinyproxy.conf"
  printf 'DisableViaHeader Yes\nLogFile "%s"\nBasicAuth %s %s\n' "$work/tinyproxy.log" "$proxy_user" \
    "$proxy_password" >> "$private/tinyproxy.conf"
  tinyproxy -d -c "$private/tinyproxy.conf" > "$work/tinyproxy.out" 2>&1 &
  pids+=($!)
  wait_port "$http_proxy_port" $! || http_proxy_port=""
fi

# The product server: the update configuration proposes the plain FTP server and asks for two signatures
# by the two demo keys.
"$python" "$servers/product_documents.py" --out "$work/www" --anchor-key "$private/anchor.key" \
  --list-key "$private/list.key" --key "Demo signer 1=$keys/demo-signer-1.pub" \
  --key "Demo signer 2=$keys/demo-signer-2.pub" --min-signatures 2 --ftp-server 127.0.0.1 \
  --ftp-mode passive --ftp-path updates
"$python" "$servers/product_server.py" --root "$work/www" --cert "$pki/server.pem" --key "$pki/server.key" \
  > "$work/product.out" 2>&1 &
pids+=($!)
product_port=$(wait_ready "$work/product.out" $!)

cat <<EOF

==============================================================================================
 Demo servers run. Start the tool with the demo's configuration folder (your own stays untouched):

   XDG_CONFIG_HOME=$XDG_CONFIG_HOME $app

 It finds there the trust anchor "qxconfig-key.pem" and the extra CA file "extra-ca.pem" (the demo CA
 that signed the servers' certificate).

 Start              "Create an update using a template / create, modify template"
 Template           load $work/product/demo.stf
 Original files     $work/product/Release
 Check template     Next
 Update Name        any name and description, e.g. "Demo 1.0"
 Prepare Update     update folder: $work/prepared (empty)
 Sign Script        "Add signature": "Load Private Key" $keys/demo-signer-1.ppk
                    key password: $key_password (both demo keys)
                    (or create a new key there: the product server does not know it, so its signature
                    does not count)
 Summary            Next
 QX server          https://127.0.0.1:$product_port (no proxy)
 FTP settings       "Init from QX server" proposes 127.0.0.1, passive, path "updates"; then
                    port $ftp_port, user demo, password $ftp_password, SSL type None
EOF
if [ ${#vsftpd_ports[@]} -eq 2 ]; then
  cat <<EOF
                    or vsftpd: server localhost or 127.0.0.1, user anonymous, any password, path pub/updates,
                      SSL type TLS on port ${vsftpd_ports[0]}, SSL type Implicit on port ${vsftpd_ports[1]}
EOF
fi
if [ -n "$socks_port" ]; then
  cat <<EOF
                    through SOCKS 5: "Socks 5 -  Passive", server 127.0.0.1, port $socks_port,
                      user $proxy_user, password $proxy_password
EOF
fi
if [ -n "$http_proxy_port" ]; then
  cat <<EOF
                    through the HTTP proxy: "Http Proxy - Passive", server 127.0.0.1,
                      port $http_proxy_port, auth Basic, user $proxy_user, password $proxy_password
EOF
fi
cat <<EOF
 FTP folder         select "updates", Next, create the empty updates list
 Upload / Manage    upload; activation needs two signatures: add the second with
                    $keys/demo-signer-2.ppk, then activate; download the update back anywhere

 The FTP server's files: $work/ftp (vsftpd: $work/vsftpd-*/root)
 Ctrl+C stops the servers and removes $work.
==============================================================================================
EOF

if [ $start_app -eq 1 ]; then
  [ -x "$app" ] || { echo "$app is not built: run scripts/build.sh normal" >&2; exit 1; }
  "$app" &
  pids+=($!)
fi
# A wait, unlike a sleep in the foreground, lets the traps run as soon as a signal comes.
while true; do
  sleep 3600 &
  pids+=($!)
  wait $! || true
done
