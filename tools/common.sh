# Shared by run.sh and test.sh: install what is missing from Debian's packages, then build.
# shellcheck shell=bash

QUILLMERE_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev lld pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins
  libqcustomplot-dev libxlsxwriter-dev libhidapi-dev libudev-dev libplist-dev libsodium-dev
  fonts-wqy-microhei fonts-noto-cjk
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-aiosmtpd
  xdg-utils poppler-utils
  xvfb xauth openbox icewm xterm xdotool x11-utils libxcb1-dev
  qtkeychain-qt6-dev libsecret-1-0 umockdev libumockdev-dev qt6-translations-l10n
  libqt6svg6 imagemagick
  libqpdf-dev libsqlite3-dev
  desktop-file-utils appstream dpkg-dev lintian
  clang-format
)

quillmere_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

quillmere_install_deps() {
  local missing=()
  local pkg
  for pkg in "${QUILLMERE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  quillmere_sudo apt-get update -qq
  quillmere_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

quillmere_jobs() {
  nproc 2>/dev/null || echo 2
}

# quillmere_build DIR [cmake options...]
quillmere_build() {
  local dir="$1"
  shift
  cmake -S "$QUILLMERE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" --parallel "$(quillmere_jobs)"
}

# Lets a normal user open the loggers' hidraw nodes and serial bridges. Installed when the rules
# differ from the ones in place and we may write there; otherwise say how to do it by hand.
quillmere_install_udev_rules() {
  local src="$QUILLMERE_ROOT/udev/70-quillmere.rules"
  local dst="/etc/udev/rules.d/70-quillmere.rules"
  [ -f "$src" ] || return 0
  if [ -f "$dst" ] && cmp -s "$src" "$dst"; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
    if quillmere_sudo install -D -m 644 "$src" "$dst" 2>/dev/null; then
      echo "Installed $dst (USB access for Varnholt loggers)."
      if command -v udevadm >/dev/null 2>&1; then
        quillmere_sudo udevadm control --reload >/dev/null 2>&1 || true
        quillmere_sudo udevadm trigger >/dev/null 2>&1 || true
      fi
      return 0
    fi
  fi
  echo "Note: could not install $dst; plugged loggers may need root. Install it with:"
  echo "  sudo install -m 644 udev/70-quillmere.rules /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger"
}
