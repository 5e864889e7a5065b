#!/usr/bin/env bash
# Builds the Debian packages from a copy of the sources (the work tree stays
# clean) and checks them with lintian, failing on any error or warning.
#
#   bash scripts/build_packages.sh [OUT_DIR]     default OUT_DIR: build-deb
#
# The packages, the .changes file and lintian's report end up in OUT_DIR.
# The package's own tests are left to scripts/test.sh (nocheck), unless
# DEB_BUILD_OPTIONS is set by the caller.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-deb}")
rm -rf "$out"
mkdir -p "$out/src"

# The files of the work tree that git knows or would add (no build folders).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$out/src"
else
  tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$out/src"
fi

export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-"nocheck parallel=$(nproc)"}
case " $DEB_BUILD_OPTIONS " in *" nocheck "*) export DEB_BUILD_PROFILES=nocheck ;; esac
(cd "$out/src" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || {
  tail -n 60 "$out/build.log"
  echo "build_packages.sh: dpkg-buildpackage failed (whole log: $out/build.log)" >&2
  exit 1
}
ls -1 "$out"/*.deb

root=()
[ "$(id -u)" = 0 ] && root=(--allow-root)
changes=$(ls "$out"/*.changes)
status=0
lintian "${root[@]}" --display-info --fail-on error,warning "$changes" >"$out/lintian.txt" 2>&1 || status=$?
cat "$out/lintian.txt"
if [ "$status" != 0 ]; then
  echo "build_packages.sh: lintian reports errors or warnings (or failed to run)" >&2
  exit 1
fi
echo "lintian: no error, no warning"
