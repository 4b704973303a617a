#!/usr/bin/env bash
# Builds Pellaro (installing what it needs) and starts it. Arguments go to the program;
# --demo starts it with folder drives, for trying it without USB sticks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tools/setup.sh
source "$root/tools/setup.sh"
pellaro_install "${PELLARO_PACKAGES[@]}"
pellaro_build "$root"
exec "$root/build/pellaro" "$@"
