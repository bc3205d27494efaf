#!/usr/bin/env bash
# Signs a small test DLL in the ways the signer check must tell apart, with a
# throw-away CA made for this build: unsigned, signed by "WireGuard LLC" (also
# in other capitals), by another publisher, by "WireGuard LLC Holdings", and
# signed then changed. Usage: make_signing_fixtures.sh <dll> <output folder>
set -euo pipefail
dll=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Lumvale Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/leaf.ext"

sign() {  # <output name> <subject>
  local name=$1 subject=$2
  openssl req -newkey rsa:2048 -nodes -subj "$subject" -keyout "$work/$name.key" -out "$work/$name.csr" 2>/dev/null
  openssl x509 -req -in "$work/$name.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
    -extfile "$work/leaf.ext" -out "$work/$name.pem" 2>/dev/null
  cat "$work/$name.pem" "$work/ca.pem" >"$work/$name.chain"
  rm -f "$out/$name.dll"
  osslsigncode sign -certs "$work/$name.chain" -key "$work/$name.key" -h sha256 \
    -in "$dll" -out "$out/$name.dll" >/dev/null
}

cp "$dll" "$out/unsigned.dll"
sign wireguard "/O=WireGuard LLC/CN=WireGuard LLC"
sign wireguard_capitals "/CN=WIREGUARD llc"
sign other_publisher "/CN=Other Publisher"
sign wireguard_holdings "/CN=WireGuard LLC Holdings"
# One byte of the code section changed after signing.
cp "$out/wireguard.dll" "$out/tampered.dll"
printf '\xCC' | dd of="$out/tampered.dll" bs=1 seek=1600 conv=notrunc status=none
