#!/usr/bin/env bash
# Installs the Debian packages Vigilantix needs to build and test; only those missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev
  libsqlite3-dev
  libcurl4-openssl-dev
  # the status server (and its gzip answers), the Basic login's base64
  libmicrohttpd-dev zlib1g-dev libssl-dev
  # the mail catcher of the sample installation and the tests, TLS in front of it
  python3 python3-aiosmtpd stunnel4 openssl
  # network namespaces for the tests of unreachable addresses
  iproute2
  # the client: Qt 6 Widgets (its CMake package needs the OpenGL headers)
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt's own texts (standard buttons, context menus, file dialogs) in German
  qt6-translations-l10n
  # real HTTP and syslog clients in the tests
  curl bsdutils
  # the template wizard's DNS questions for mail exchangers, and a DNS server for its tests
  libc-ares-dev dnsmasq-base
  # a real Prometheus text parser for the test of /metrics
  python3-prometheus-client
  # the Debian package: cpack's dependency list (dpkg-shlibdeps), its check (lintian), the
  # desktop entry, the polkit action against its DTD (shipped by polkitd), the manual pages
  # and the unit under systemd's own check
  dpkg-dev lintian desktop-file-utils libxml2-utils polkitd man-db systemd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
