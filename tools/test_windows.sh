#!/usr/bin/env bash
# Builds the engine, the Windows platform layer, pellaro.exe and their tests with MinGW-w64 and
# runs the tests under Wine, in a private Wine prefix whose drive letters are mapped to folders.
# With Qt for Windows in its cache (tools/build_qt_windows.sh) the whole program is built, the
# windows with the command line, and the window tests run too; without it, the command line only.
# test.sh runs it when the cross compiler and Wine are installed; arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/setup.sh
source "$root/tools/setup.sh"
out="${PELLARO_WINDOWS_BUILD:-$root/build-windows}"
toolchain="$root/cmake/toolchain-mingw64.cmake"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
jobs="$(nproc)"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# GoogleTest from Debian's own sources, built once with the same toolchain.
gtest="$out/googletest/install"
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "Building GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$out/googletest/build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$out/googletest/build" --parallel "$jobs" >/dev/null
  cmake --install "$out/googletest/build" >/dev/null
fi

# Qt and libxlsxwriter for Windows, when built; Qt's host tools (moc, rcc, uic) are the Linux ones.
qt=""
if prefix="$("$root/tools/build_qt_windows.sh" --print-prefix 2>/dev/null)"; then
  qt="$prefix"
  qt_args=(-DPELLARO_WITH_QT=ON -DPELLARO_WINDOWS_PREFIX="$qt" -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR="$(pellaro_qt_host_cmake_dir)")
  export PKG_CONFIG_LIBDIR="$qt/lib/pkgconfig"  # libxlsxwriter's, not the Linux one
  echo "Building the whole program for Windows (windows and command line) in $out/pellaro"
else
  qt_args=(-DPELLARO_WITH_QT=OFF)
  echo "Building the command line for Windows in $out/pellaro; the windows and their tests are skipped:"
  echo "  no Qt for Windows in ${prefix:-its cache} (tools/build_qt_windows.sh builds it, in about 25 minutes)"
fi

# Optimised lightly and without debug information: the build is there to run the tests, and
# compiles in a third of the time of a -O2 -g build.
cmake -S "$root" -B "$out/pellaro" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1" "${qt_args[@]}" \
  -DGTest_DIR="$gtest/lib/cmake/GTest" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$out/pellaro" --parallel "$jobs"

# A private Wine prefix: made once (about ten seconds), its drives set afresh on every run.
export WINEPREFIX="$out/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install .NET or a web engine
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY                # nothing opens a window on the user's display
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making a Wine prefix in $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
fi
"$wineserver" -w

# Drive letters mapped to folders, typed as tests/support/windows_test_support.h describes.
drives="$out/wine-drives"
rm -rf "$drives"
mkdir -p "$drives"/{a,b,d,e,f,g,n}
printf 'DATA' >"$drives/d/.windows-label"
printf 'PELLARO E' >"$drives/e/.windows-label"
printf 'Ünïcode Stick ✓' >"$drives/f/.windows-label"
declare -A types=([a]=floppy [b]=floppy [d]=hd [e]=floppy [f]=floppy [g]=cdrom [n]=network [r]=floppy)
for letter in "${!types[@]}"; do
  ln -sfn "$drives/$letter" "$WINEPREFIX/dosdevices/$letter:"  # r: points at nothing: no medium
  "$wine" reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d "${types[$letter]}" /f >/dev/null 2>&1
done
# A program that crashes ends with its report on the console, never waiting in a crash dialog.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# The mount manager reads the drive types when Wine starts.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

xvfb=""
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

if [ -n "$qt" ]; then
  # Qt's DLLs for every program of the build (Wine's Z: is the root folder); the offscreen
  # platform of the window tests draws text with the fonts of this folder.
  export WINEPATH="Z:${qt//\//\\}\\bin"
  export PELLARO_TEST_FONTS="Z:\\usr\\share\\fonts\\truetype\\dejavu"
  # A display of its own, never seen: Wine makes consoles and real windows only on an X display.
  if command -v Xvfb >/dev/null; then
    display_file="$out/xvfb-display"
    rm -f "$display_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    DISPLAY=":$(cat "$display_file")"
    export DISPLAY
  fi
fi

cd "$out/pellaro"
# Under a loaded machine Wine has once lost a child program's error output (status right, text
# empty); a binary that fails is run once more, so only a failure that repeats fails the run.
# ctest's output still shows the first failure.
PELLARO_WINE_DRIVES=1 PELLARO_WINE_DRIVES_FOLDER="$drives" ctest --output-on-failure --parallel "$jobs" --timeout 300 --repeat until-pass:2 "$@"
