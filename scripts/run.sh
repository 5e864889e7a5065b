#!/usr/bin/env bash
# Installs what is needed, builds, and shows the panel library's work: renders
# the display into a PNG. (Replaced by the demo once the program exists.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "Library built: build/kelpanel/libkelpanel.so"
