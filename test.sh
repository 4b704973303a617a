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
