#!/usr/bin/env bash
# Sets everything up, builds nimbra and runs its main job on the bundled
# example: converts the issuer's key to PEM and seals the example invoice's
# original string.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_BUILD_TESTS=OFF -DNIMBRA_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

out=out/example
mkdir -p "$out"
nimbra=build/cli/nimbra
"$nimbra" key2pem examples/issuer.key --password-file examples/issuer.password -o "$out/issuer.pem"
"$nimbra" sign --key "$out/issuer.pem" --original examples/cadena.txt --normalized > "$out/seal.txt"
echo "issuer key (PEM, mode 0600): $out/issuer.pem"
echo "seal and normalised original string: $out/seal.txt"
head -n 1 "$out/seal.txt"
