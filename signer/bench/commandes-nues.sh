#!/usr/bin/env bash
# The signer's work done by the bare commands, for the benchmark: the
# certificate from the card, its conversion, the S/MIME signing with the
# card's key through the engine, and the zlib stream at level 1 (one
# thread, as the signer's zlib stream is made).
# Usage: commandes-nues.sh WINDOWS_DIR MESSAGE OUT_TVS   (SOFTHSM2_CONF set)
set -euo pipefail
w=$1 message=$2 sortie=$3
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
cd "$travail"
pkcs11-tool -r --type cert --id 01000000 --output-file cert.der --module "$w/cps_pkcs11_w32.dll" 2>/dev/null
openssl x509 -in cert.der -inform DER -out cert.pem -outform PEM
cat > moteur.cnf <<CNF
openssl_conf = init
[init]
engines = moteurs
[moteurs]
pkcs11 = pkcs11_section
[pkcs11_section]
engine_id = pkcs11
dynamic_path = $w/engine_pkcs11.dll
MODULE_PATH = $w/cps_pkcs11_w32.dll
init = 0
CNF
printf '1234' > code
exec 3<code
OPENSSL_CONF=moteur.cnf openssl smime -sign -engine pkcs11 -passin fd:3 -signer cert.pem -in "$message" \
  -keyform engine -inkey 01000000 -nodetach -out signe.tvs 2>/dev/null
pigz -p 1 -1 -z -c signe.tvs > "$sortie"
