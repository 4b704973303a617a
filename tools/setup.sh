# Shared by run.sh and test.sh: install what a fresh Debian machine lacks, then configure and
# build into build/. Sourced, not run.

PELLARO_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxlsxwriter-dev libmount-dev libxxhash-dev
  libgtest-dev libgmock-dev googletest python3-dbusmock dbus-daemon dbus unzip xdg-utils dpkg-dev)

# Optional: the Windows cross build, its tests under Wine and its installer (tools/test_windows.sh). .ci/run
# installs them; test.sh runs those tests whenever they are present.
PELLARO_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 googletest fonts-dejavu-core
  xvfb nsis)

pellaro_windows_tools_present() {
  command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ] &&
    [ -f /usr/src/googletest/CMakeLists.txt ]
}

# The folder of the Linux Qt's CMake packages, whose host tools (moc, rcc, uic) a Windows build
# of Qt, and of the program, uses.
pellaro_qt_host_cmake_dir() {
  local config
  config="$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')"
  dirname "$(dirname "$config")"
}

pellaro_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

pellaro_install() {
  local missing
  missing=$(pellaro_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null || true
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
  else
    echo "Pellaro needs these Debian packages. Please run:"
    echo "  sudo apt-get install $missing"
    exit 1
  fi
}

pellaro_build() {
  local root="$1"
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$root/build" --parallel "$(nproc)"
}
