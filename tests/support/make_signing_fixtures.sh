#!/usr/bin/env bash
# Signs a small test program or library in the ways a signer check must tell
# apart, with a throw-away CA made for this build: unsigned, signed by the
# publisher (also in capitals), by another publisher, by "<publisher> Holdings",
# by the publisher under a second CA that nobody trusts, and signed then changed.
# The trusted CA's certificate is left as test_root.pem.
# Usage: make_signing_fixtures.sh <file> <output folder> <publisher> <name of the publisher's files>
# Outputs (each with the input's extension): unsigned, <name>, <name>_capitals,
# other_publisher, <name>_holdings, untrusted_ca, tampered.
set -euo pipefail
input=$1
out=$2
publisher=$3
name=$4
extension=.${input##*.}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

make_ca() {  # <name> <subject>
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
}
make_ca ca "/CN=Lumvale Test Root"
make_ca untrusted "/CN=Lumvale Untrusted Root"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/leaf.ext"

sign() {  # <output name> <subject> [<CA name>]
  local file=$1 subject=$2 ca=${3:-ca}
  openssl req -newkey rsa:2048 -nodes -subj "$subject" -keyout "$work/$file.key" -out "$work/$file.csr" 2>/dev/null
  openssl x509 -req -in "$work/$file.csr" -CA "$work/$ca.pem" -CAkey "$work/$ca.key" -CAcreateserial -days 2 \
    -extfile "$work/leaf.ext" -out "$work/$file.pem" 2>/dev/null
  cat "$work/$file.pem" "$work/$ca.pem" >"$work/$file.chain"
  rm -f "$out/$file$extension"
  osslsigncode sign -certs "$work/$file.chain" -key "$work/$file.key" -h sha256 \
    -in "$input" -out "$out/$file$extension" >/dev/null
}

cp "$input" "$out/unsigned$extension"
sign "$name" "/O=$publisher/CN=$publisher"
sign "${name}_capitals" "/CN=${publisher^^}"
sign other_publisher "/CN=Other Publisher"
sign "${name}_holdings" "/CN=$publisher Holdings"
sign untrusted_ca "/CN=$publisher" untrusted
# One byte of the code section changed after signing.
cp "$out/$name$extension" "$out/tampered$extension"
printf '\xCC' | dd of="$out/tampered$extension" bs=1 seek=1600 conv=notrunc status=none
cp "$work/ca.pem" "$out/test_root.pem"
