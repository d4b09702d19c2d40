#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. The
# fonts: Japanese captions (IPA Gothic), and the symbols that stand in
# for line ends, controls and invisible characters in a shown path (Symbola).
# Usage: scripts/install-deps.sh [run|test]
set -euo pipefail
kind=${1:-run}

packages=(g++ cmake ninja-build pkgconf qt6-base-dev libicu-dev libpcre2-dev
          libx11-dev libxcb1-dev libxcb-res0-dev libxtst-dev libgtest-dev libgmock-dev libbenchmark-dev
          libbz2-dev libfontconfig-dev fonts-ipafont-gothic fonts-symbola unicode-data)
if [ "$kind" = test ]; then
  packages+=(xvfb xauth xdotool openbox x11-utils imagemagick clang libclang-rt-14-dev
             bzip2 binutils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
