#!/usr/bin/env bash
# Builds Qt (Core, Gui, Widgets, the windows and offscreen platform plugins) and libxlsxwriter for
# 64-bit Windows with MinGW-w64, from Debian's own source packages of the versions installed for
# Linux, into a cache folder outside the clone. The folder's name carries the versions and a hash
# of the recipe below, so a changed recipe builds afresh and an unchanged one is reused.
#
#   tools/build_qt_windows.sh                 build when missing; prints the folder
#   tools/build_qt_windows.sh --print-prefix  prints the folder; fails when it is not built yet
#
# The build runs in a work folder beside the cache and is moved into place only when complete:
# an interrupted build leaves no half cache, and the next run carries on where it stopped.
# Takes about 25 minutes on an idle two-core machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/setup.sh
source "$root/tools/setup.sh"

mode=build
case "${1:-}" in
  --print-prefix) mode=print ;;
  "") ;;
  *) echo "usage: $0 [--print-prefix]" >&2; exit 2 ;;
esac

# qt6-base-dev gives the host tools (moc, rcc, uic), which must be of the same version as the
# Qt built here; libxlsxwriter-dev pins the version the Linux build uses.
PELLARO_QT_WINDOWS_PACKAGES=(cmake ninja-build dpkg-dev xz-utils qt6-base-dev libxlsxwriter-dev
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev)

triplet=x86_64-w64-mingw32
cache="${PELLARO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellaro}/windows"
jobs="${PELLARO_QT_JOBS:-$(nproc)}"

# The recipe. Everything in it goes into the cache key.
toolchain_text="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C++ runtime and winpthreads go inside each DLL: Qt's DLLs need nothing but Windows beside them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
"
# Only what the program uses; bundled third-party code, so that nothing of the build machine's
# Linux libraries is picked up and no further DLL is needed.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_zstd=OFF
  -DFEATURE_androiddeployqt=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
  -DFEATURE_tabletevent=OFF  # Debian's source leaves out the tablet header (wintab) it would need
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
)
# The offscreen plugin draws text with FreeType on Windows; the windows plugin with DirectWrite.
# Qt 6.4's windows plugin asks for the DirectWrite font database whenever DirectWrite 3 is there,
# but Gui has it only with Direct2D, which is left out above: the plugin asks for both.
qt_patch='s/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/'
qt_patched=src/plugins/platforms/windows/qwindowsintegration.cpp
xlsx_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=OFF
  -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
)

source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }

if [ "$mode" = build ]; then
  pellaro_install "${PELLARO_QT_WINDOWS_PACKAGES[@]}"
fi
qt_version="$(source_version qt6-base-dev)" || true
xlsx_version="$(source_version libxlsxwriter-dev)" || true
if [ -z "$qt_version" ] || [ -z "$xlsx_version" ]; then
  [ "$mode" = print ] && exit 1
  echo "qt6-base-dev and libxlsxwriter-dev must be installed" >&2
  exit 1
fi
compiler_version="$("$triplet-g++-posix" -dumpfullversion 2>/dev/null || echo none)"
recipe_hash="$(printf '%s\n' "$toolchain_text" "${qt_options[@]}" "$qt_patch" "${xlsx_options[@]}" \
  "compiler $compiler_version" | sha256sum | cut -c1-12)"
key="qt-${qt_version}-xlsxwriter-${xlsx_version}-${recipe_hash}"
prefix="$cache/$key"
stamp="$prefix/pellaro-windows-build.txt"

if [ "$mode" = print ]; then
  echo "$prefix"
  [ -f "$stamp" ]
  exit
fi

if [ -f "$stamp" ]; then
  echo "Qt for Windows is in $prefix"
  exit 0
fi

mkdir -p "$cache"
work="$cache/.work-$key"
# One build per key at a time; a second caller waits for the first and then finds the cache.
exec 9>"$cache/.lock-$key"
flock 9
if [ -f "$stamp" ]; then
  echo "Qt for Windows is in $prefix"
  exit 0
fi
mkdir -p "$work"
start=$(date +%s)

# The deb-src lines for the archives the installed packages came from, beside the deb lines
# already there (same suites, same keys), unless the sources can already be fetched.
sources_reachable() {
  (cd "$work" && apt-get source --print-uris -qq "qt6-base=$qt_version" \
    "libxlsxwriter=$xlsx_version" >/dev/null 2>&1)
}
add_deb_src() {
  local uris list=/etc/apt/sources.list.d/pellaro-deb-src.sources f
  uris="$(apt-cache policy qt6-base-dev libxlsxwriter-dev |
    awk '$2 ~ /^https?:\/\// {print $2}' | sort -u | tr '\n' ' ')"
  if [ "$(id -u)" != 0 ]; then
    echo "Building Qt for Windows needs the Debian source packages. Please add deb-src lines"
    echo "for $uris to the apt sources, run 'sudo apt-get update', and run this again."
    exit 1
  fi
  : >"$list.new"
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ ! -f "$f" ] || [ "$f" = "$list" ]; then continue; fi
    # Each stanza with one of those URIs, as a deb-src stanza; stanzas with deb-src already are kept out.
    awk -v RS= -v ORS='\n\n' -v uris="$uris" '
      BEGIN { n = split(uris, want, " "); for (i = 1; i <= n; i++) { sub(/\/$/, "", want[i]); w[want[i]] = 1 } }
      { n = split($0, l, "\n"); hit = 0; src = 0
        for (i = 1; i <= n; i++) {
          if (l[i] ~ /^URIs:/) { m = split(l[i], u, /[ \t]+/); for (j = 2; j <= m; j++) { sub(/\/$/, "", u[j]); if (u[j] in w) hit = 1 } }
          if (l[i] ~ /^Types:.*deb-src/) src = 1
          if (l[i] ~ /^Enabled:[ \t]*no/) hit = 0
        }
        if (!hit || src) next
        out = ""
        for (i = 1; i <= n; i++) { if (l[i] ~ /^Types:/) l[i] = "Types: deb-src"; out = out l[i] (i < n ? "\n" : "") }
        print out }' "$f" >>"$list.new"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v uris="$uris" '
      BEGIN { n = split(uris, want, " "); for (i = 1; i <= n; i++) { sub(/\/$/, "", want[i]); w[want[i]] = 1 } }
      $1 == "deb" { u = ($2 ~ /^\[/) ? $0 : $2
        if ($2 ~ /^\[/) { sub(/^[^]]*\][ \t]*/, "", u); split(u, a, /[ \t]+/); u = a[1] }
        sub(/\/$/, "", u); if (u in w) { sub(/^deb/, "deb-src"); print } }' "$f" >>"$list.new"
  done
  if [ ! -s "$list.new" ]; then
    rm -f "$list.new"
    echo "No apt source found for $uris: cannot fetch the Debian source packages" >&2
    exit 1
  fi
  # Lines in the one-line format go to a .list file; deb822 stanzas to a .sources file.
  if grep -q '^deb-src ' "$list.new"; then
    grep '^deb-src ' "$list.new" >/etc/apt/sources.list.d/pellaro-deb-src.list
    grep -v '^deb-src ' "$list.new" >"$list.tmp" || true
    mv "$list.tmp" "$list.new"
  fi
  if [ -s "$list.new" ]; then mv "$list.new" "$list"; else rm -f "$list.new"; fi
  echo "Added deb-src sources; updating the package lists"
  apt-get update -qq >/dev/null
}

src="$work/src"
if [ ! -f "$src/.complete" ]; then
  sources_reachable || add_deb_src
  echo "Fetching the sources of qt6-base $qt_version and libxlsxwriter $xlsx_version"
  rm -rf "$src"
  mkdir -p "$src"
  (cd "$src" && apt-get source -qq "qt6-base=$qt_version" "libxlsxwriter=$xlsx_version" >/dev/null)
  qt_src="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')"
  sed -i "$qt_patch" "$qt_src/$qt_patched"
  touch "$src/.complete"
fi
qt_src="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')"
xlsx_src="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libxlsxwriter-*')"

# Qt's configure turns away a toolchain file called qt-toolchain.cmake.
toolchain="$work/mingw-w64-posix.cmake"
printf '%s' "$toolchain_text" >"$toolchain"

# Installed with DESTDIR under the work folder, then moved: the paths Qt writes into its files
# name the final folder.
stage="$work/stage"
staged="$stage$prefix"

qt_build="$work/qt-build"
if [ ! -f "$qt_build/build.ninja" ]; then
  echo "Configuring Qt for Windows"
  rm -rf "$qt_build"
  cmake -S "$qt_src" -B "$qt_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="$(pellaro_qt_host_cmake_dir)" \
    "${qt_options[@]}" >"$work/qt-configure.log" 2>&1 ||
    { tail -40 "$work/qt-configure.log" >&2; rm -f "$qt_build/build.ninja"; exit 1; }
fi
echo "Building Qt for Windows with $jobs jobs (about 25 minutes on two idle cores)"
nice -n 19 cmake --build "$qt_build" --parallel "$jobs"

echo "Building libxlsxwriter for Windows"
xlsx_build="$work/xlsxwriter-build"
rm -rf "$xlsx_build"
cmake -S "$xlsx_src" -B "$xlsx_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${xlsx_options[@]}" >"$work/xlsxwriter-configure.log" 2>&1 ||
  { tail -40 "$work/xlsxwriter-configure.log" >&2; exit 1; }
nice -n 19 cmake --build "$xlsx_build" --parallel "$jobs" >/dev/null

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$qt_build" --strip >/dev/null
DESTDIR="$stage" cmake --install "$xlsx_build" --strip >/dev/null

# The DLLs must ask for nothing but Windows' own DLLs and each other.
bad=""
for dll in "$staged"/bin/*.dll "$staged"/plugins/*/*.dll; do
  while read -r needed; do
    case "$needed" in
      Qt6*.dll) ;;
      libstdc++*|libgcc*|libwinpthread*|zlib*|libz*) bad+=" $(basename "$dll")→$needed" ;;
    esac
  done < <("$triplet-objdump" -p "$dll" | awk '/DLL Name:/ {print $3}')
done
if [ -n "$bad" ]; then
  echo "Qt for Windows needs DLLs that are not shipped:$bad" >&2
  exit 1
fi

{
  echo "qt6-base $qt_version"
  echo "libxlsxwriter $xlsx_version"
  echo "compiler $triplet-g++-posix $compiler_version"
  echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) in $(( $(date +%s) - start )) s"
} >"$staged/pellaro-windows-build.txt.new"
mv "$staged/pellaro-windows-build.txt.new" "$staged/pellaro-windows-build.txt"
rm -rf "$prefix"
mv "$staged" "$prefix"
rm -rf "$work"
echo "Qt for Windows is in $prefix"
