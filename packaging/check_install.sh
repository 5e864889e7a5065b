#!/usr/bin/env bash
# Installs a build into a temporary prefix, checks the files that must be
# there, and builds a small C program against the installed library twice:
# through find_package(kelpanel) and through pkg-config.
#
#   check_install.sh BUILD_DIR LIBDIR app|library GENERATOR C_COMPILER PREFIX
#
# PREFIX is the one the build was configured for: the programs carry a run
# path to the library except when it is /usr.
# Exit status 77 (skipped) when a tool it needs is missing.
# KEL_CONSUMER_FLAGS: extra compile and link flags for the small program.
set -euo pipefail
build=$1 libdir=$2 kind=$3 generator=$4 cc=$5 configured_prefix=$6
flags=${KEL_CONSUMER_FLAGS:-}

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$cc" ] || skip "no C compiler at $cc"
command -v pkg-config >/dev/null || skip "pkg-config is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

expected=(
  "$libdir/libkelpanel.so"
  "$libdir/libkelpanel.so.2"
  include/kelpanel.h
  "$libdir/pkgconfig/kelpanel.pc"
  "$libdir/cmake/kelpanel/kelpanelConfig.cmake"
  "$libdir/cmake/kelpanel/kelpanelConfigVersion.cmake"
  "$libdir/cmake/kelpanel/kelpanelTargets.cmake"
)
if [ "$kind" = app ]; then
  expected+=(
    bin/brenlo bin/unitsim
    share/applications/org.orvanta.brenlo.desktop
    share/metainfo/org.orvanta.brenlo.metainfo.xml
    share/icons/hicolor/scalable/apps/org.orvanta.brenlo.svg
    share/unitsim/demo.txt
    share/doc/brenlo/examples/brenlo-demo.ini
  )
  for size in 16 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/org.orvanta.brenlo.png")
  done
fi
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "missing after install: $f"
done
if [ "$kind" = app ]; then
  ls "$prefix"/share/man/man1/brenlo.1* "$prefix"/share/man/man1/unitsim.1* >/dev/null 2>&1 ||
    fail "manual pages missing"
  # The desktop entry and the metainfo pass their validators where installed.
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/org.orvanta.brenlo.desktop" || fail "desktop entry not valid"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.orvanta.brenlo.metainfo.xml" ||
      fail "metainfo not valid"
  fi
  runpath=$(objdump -p "$prefix/bin/brenlo" | awk '/RUNPATH|RPATH/ { print $2 }')
  if [ "$configured_prefix" = /usr ]; then
    # The system's library search path finds it: no run path.
    [ -z "$runpath" ] || fail "brenlo configured for /usr carries the run path '$runpath'"
  else
    # The installed program takes the library from its own prefix.
    resolved=$(ldd "$prefix/bin/brenlo" | awk '/libkelpanel/ { print $3 }')
    case $resolved in
      "$prefix"/*) ;;
      *) fail "installed brenlo resolves libkelpanel to '$resolved', not inside $prefix" ;;
    esac
  fi
fi

# The consumer: opens a window-less instance and reads the embedded font.
mkdir -p "$work/consumer"
cat >"$work/consumer/main.c" <<'EOF'
#include <kelpanel.h>
#include <stdio.h>

static int events;
static void on_event(intptr_t user, intptr_t event, const void *data, intptr_t value) {
    (void)user; (void)event; (void)data; (void)value;
    ++events;
}

int main(void) {
    int32_t size = 0;
    const uint8_t *font = KELLIB_Resource(24000, &size);
    void *panel = KELLIB_Open(NULL, on_event, 0, 0, 0);
    if (!font || size <= 0 || !panel || events == 0) {
        fprintf(stderr, "library not usable: font %d bytes, handle %p, %d events\n", (int)size, panel, events);
        return 1;
    }
    KELLIB_Close(panel);
    puts("kelpanel consumer ok");
    return 0;
}
EOF
cat >"$work/consumer/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(kelpanel_consumer C)
find_package(kelpanel 2 REQUIRED)
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE kelpanel::kelpanel)
EOF
cmake -S "$work/consumer" -B "$work/consumer/build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "find_package(kelpanel) failed"; }
cmake --build "$work/consumer/build" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "consumer build failed"; }
"$work/consumer/build/consumer" || fail "consumer (find_package) did not run"

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion kelpanel)" = "$(sed -n 's/^Version: //p' "$prefix/$libdir/pkgconfig/kelpanel.pc")" ] ||
  fail "pkg-config does not find kelpanel"
# shellcheck disable=SC2046
"$cc" $flags "$work/consumer/main.c" -o "$work/consumer/pc" $(pkg-config --cflags --libs kelpanel) ||
  fail "consumer build with pkg-config failed"
LD_LIBRARY_PATH="$(pkg-config --variable=libdir kelpanel)" "$work/consumer/pc" || fail "consumer (pkg-config) did not run"
echo "install layout ok ($kind)"
