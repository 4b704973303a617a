#!/usr/bin/env bash
# Builds Pellaro and its tests (installing what they need) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tools/setup.sh
source "$root/tools/setup.sh"
pellaro_install "${PELLARO_PACKAGES[@]}"
pellaro_build "$root"
cd "$root/build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
# The Debian package, installed and removed as a user would.
"$root/tools/test_package.sh" "$root/build"
# The Windows build and its tests under Wine, where the cross compiler and Wine are installed.
if pellaro_windows_tools_present; then
  "$root/tools/test_windows.sh"
else
  echo "Windows tests skipped: they need ${PELLARO_WINDOWS_PACKAGES[*]}."
fi
