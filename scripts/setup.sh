#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the demo need. Idempotent, asks nothing; run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libwxgtk3.2-dev libgtk-3-dev libhidapi-dev
  libsystemd-dev systemd-journal-remote
  libumockdev-dev umockdev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick
  clang libclang-rt-14-dev
  desktop-file-utils udev python3 dpkg-dev file
  help2man lintian devscripts appstream
  python3-jsonschema bash-completion zsh fish mandoc
  xdg-utils
  gettext locales
  libjcat-dev libjcat1 jcat gnutls-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run the programs in English and in German: those two locales must
# exist besides C.
locales=(en_US.UTF-8 de_DE.UTF-8)
missing_locales=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || missing_locales+=("$l")
done
if ((${#missing_locales[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing locales (${missing_locales[*]}); run as root to generate them" >&2
    exit 1
  fi
  for l in "${missing_locales[@]}"; do
    # Uncomment the locale's line in /etc/locale.gen (or add it), so that a
    # later locale-gen keeps it.
    if grep -q "^# *$l UTF-8" /etc/locale.gen; then
      sed -i "s/^# *$l UTF-8/$l UTF-8/" /etc/locale.gen
    elif ! grep -q "^$l UTF-8" /etc/locale.gen; then
      echo "$l UTF-8" >> /etc/locale.gen
    fi
  done
  locale-gen >/dev/null
fi
echo "setup: all packages and locales present"
