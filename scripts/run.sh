#!/usr/bin/env bash
# Installs what is needed, builds the panel library and its render command, and
# renders example screens of the display into PNG files. (Replaced by the demo
# once the program exists.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelpanel kelrender
echo "Library built: build/kelpanel/libkelpanel.so"
scripts_dir=kelpanel/tests/data/scripts
build/kelpanel/kelrender --zoom 200 --out build/display.png "$scripts_dir/text_items.txt"
build/kelpanel/kelrender --zoom 200 --out build/amplifier_page.png "$scripts_dir/amplifier_page.txt"
build/kelpanel/kelrender --zoom 0 --out build/display_bitmap.png "$scripts_dir/text_items.txt"
echo "Display rendered: $(pwd)/build/display.png (zoom 2), $(pwd)/build/display_bitmap.png (bitmap mode),"
echo "  $(pwd)/build/amplifier_page.png (a local page); more scripts in $scripts_dir"
