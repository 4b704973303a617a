#!/usr/bin/env bash
# Builds the engine, the Windows platform layer, pellaro.exe and their tests with MinGW-w64 and
# runs the tests under Wine, in a private Wine prefix whose drive letters are mapped to folders.
# test.sh runs it when the cross compiler and Wine are installed; arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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

# Optimised lightly and without debug information: the build is there to run the tests, and
# compiles in a third of the time of a -O2 -g build.
echo "Building for Windows in $out/pellaro"
cmake -S "$root" -B "$out/pellaro" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1" -DPELLARO_WITH_QT=OFF \
  -DGTest_DIR="$gtest/lib/cmake/GTest" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$out/pellaro" --parallel "$jobs"

# A private Wine prefix: made once (about ten seconds), its drives set afresh on every run.
export WINEPREFIX="$out/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install .NET or a web engine
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY                # nothing here opens a window
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making a Wine prefix in $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
fi
"$wineserver" -w

# Drive letters mapped to folders, typed as tests/windows/windows_test_support.h describes.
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
# The mount manager reads the drive types when Wine starts.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

cleanup() { "$wineserver" -k 2>/dev/null || true; }
trap cleanup EXIT

cd "$out/pellaro"
PELLARO_WINE_DRIVES=1 ctest --output-on-failure --parallel "$jobs" --timeout 300 "$@"
