#!/usr/bin/env bash
# Builds Quelba Checker and starts it on the current desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target QuelbaChecker quelba_plugins

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Quelba Checker needs a graphical session (X11 or Wayland), and none was found:
neither DISPLAY nor WAYLAND_DISPLAY is set.
Start it from a desktop session, or on a virtual X server:
  sudo apt-get install xvfb && xvfb-run -a build/bin/QuelbaChecker
MSG
  exit 1
fi
exec build/bin/QuelbaChecker "$@"
