#!/usr/bin/env bash
# Makes the Debian package of a build, installs it with apt as a user would, checks the installed
# program (its version, its sample files, the windows starting offscreen) and removes it again.
# test.sh runs it as root; elsewhere it says why it is skipped.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "Package test skipped: it installs a .deb, which needs root, apt-get and dpkg-dev."
  exit 0
fi
if dpkg-query -W -f='${Status}' pellaro 2>/dev/null | grep -q "install ok installed"; then
  echo "Package test skipped: a pellaro package is installed on this machine already; it is left as it is."
  exit 0
fi

out="$(mktemp -d)"
cleanup() {
  apt-get remove -y -qq --purge pellaro >/dev/null 2>&1 || true
  rm -rf "$out"
}
trap cleanup EXIT
fail() { echo "Package test FAILED: $*"; exit 1; }

(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/pellaro_*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$out/apt.log" 2>&1 ||
  { cat "$out/apt.log"; fail "apt-get install $(basename "$deb")"; }

version=$("$build/pellaro" --version)
[ "$(/usr/bin/pellaro --version)" = "$version" ] || fail "the installed program does not say $version"
mkdir -p "$out/stick"
planned=$(cd / && PELLARO_FOLDER_DRIVES= /usr/bin/pellaro plan --samples --to "$out/stick/")
grep -q "^/usr/lib/pellaro/Samples/Welcome.txt will be copied to $out/stick/Welcome.txt$" <<<"$planned" ||
  fail "the installed program does not find its sample files: $planned"
# The windows start from the installed program and keep running until they are closed.
HOME="$out" QT_QPA_PLATFORM=offscreen /usr/bin/pellaro >"$out/windows.log" 2>&1 &
pid=$!
sleep 3
kill -0 "$pid" 2>/dev/null || { cat "$out/windows.log"; fail "the installed program's windows did not stay up"; }
kill "$pid"; wait "$pid" 2>/dev/null || true

apt-get remove -y -qq --purge pellaro >/dev/null 2>&1 || fail "apt-get remove"
[ ! -e /usr/lib/pellaro ] && [ ! -e /usr/bin/pellaro ] || fail "files are left behind after removal"
echo "Package test passed: $(basename "$deb") installs, runs and uninstalls cleanly."
