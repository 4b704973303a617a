#!/usr/bin/env bash
# Builds Pellaro (installing what it needs) and starts it. Arguments go to the program;
# --demo starts it with folder drives, for trying it without USB sticks, and a command such as
# "copy" runs the command line instead of the windows (./run.sh --help lists them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tools/setup.sh
source "$root/tools/setup.sh"
pellaro_install "${PELLARO_PACKAGES[@]}"
if [ -x "$root/build/pellaro" ]; then
  # Later runs rebuild quietly; the output shows only when the build fails.
  if ! log=$(pellaro_build "$root" 2>&1); then
    echo "$log" >&2
    exit 1
  fi
else
  echo "Building Pellaro (the first build takes a few minutes)..." >&2
  pellaro_build "$root"
fi

# Nothing but --demo means the windows, which need a display.
only_demo=1
for a in "$@"; do [ "$a" = --demo ] || only_demo=0; done
if [ "$only_demo" = 1 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display here for Pellaro's windows; try its command line on folder drives instead:" \
    "./run.sh --demo copy --all-removable --samples   (all commands: ./run.sh --help)" >&2
  exit 1
fi
exec "$root/build/pellaro" "$@"
