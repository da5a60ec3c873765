#!/usr/bin/env bash
# Builds the updater's test variant of the app beside the program in the program's build folder:
# the manifest endpoint is a local HTTPS server on 127.0.0.1, the TLS certificate authority and
# the update key pair are made here once (in <build-dir>/updater-test/fixtures, never in the
# repository). Only what differs is built (the configuration and the CA file it trusts); every
# library is the program's own. The end-to-end test of updates finds the binary and the fixtures
# through FENNOWICK_UPDATER_TEST_BUILD=<build-dir>/updater-test.
#
#   e2e/support/build_updater_variant.sh <build-dir> [port]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$(realpath -m -- "${1:?usage: build_updater_variant.sh <build-dir> [port]}")"
port="${2:-18743}"
fixtures="$build_dir/updater-test/fixtures"
mkdir -p "$fixtures"

if [ ! -f "$fixtures/server.pem" ] || [ ! -f "$fixtures/update.key" ]; then
  rm -f "$fixtures"/*
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -keyout "$fixtures/ca.key" -out "$fixtures/ca.pem" -subj "/CN=Fennowick updater test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$fixtures/server.key" -out "$fixtures/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$fixtures/server.ext"
  openssl x509 -req -days 3650 -in "$fixtures/server.csr" -CA "$fixtures/ca.pem" -CAkey "$fixtures/ca.key" \
    -CAcreateserial -extfile "$fixtures/server.ext" -out "$fixtures/server.pem" 2>/dev/null
  minisign -G -W -p "$fixtures/update.pub" -s "$fixtures/update.key" >/dev/null
fi
echo "$port" >"$fixtures/port"

generator=()
if [ ! -f "$build_dir/CMakeCache.txt" ]; then generator=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo); fi
cmake -S "$root/backend" -B "$build_dir" "${generator[@]}" \
  -DFENNOWICK_UPDATER_TEST_ENDPOINT="https://127.0.0.1:$port/fennowick/latest.json" \
  -DFENNOWICK_UPDATER_TEST_PUBKEY="$(base64 -w0 "$fixtures/update.pub")" \
  -DFENNOWICK_UPDATER_TEST_CA_FILE="$fixtures/ca.pem" >/dev/null
cmake --build "$build_dir" --target fennowick_updater_test -j "${JOBS:-$(nproc)}"
