#!/usr/bin/env bash
# Installs every Debian package Velmora needs to build, test, fuzz, run and
# package. Does nothing when they are all present already. clang only
# recommends libclang-rt-dev, which holds libFuzzer and the sanitizer libraries
# that scripts/fuzz.sh needs, so it is named here. dbus-daemon brings
# dbus-run-session, which gives the show-in-folder test a private session bus.
# libglib2.0-dev and libglib2.0-bin (gio) let a test read the desktop entry
# with GIO, as desktops do; desktop-file-utils indexes it for the .vlm type
# and validates it, appstream validates the AppStream metadata and
# shared-mime-info builds the MIME database the type is read from. librsvg
# (with cairo) draws the icons from their SVG pictures at build time.
# libjpeg62-turbo-dev builds the JPEG yardstick of the picture benchmark.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-qpa-plugins libgl-dev libx11-dev
  qt6-tools-dev qt6-l10n-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth x11-utils imagemagick
  time tzdata file dpkg-dev python3
  libxxhash-dev xxhash
  dbus-daemon
  libvips-dev libpng-dev libjpeg62-turbo-dev
  libglib2.0-dev libglib2.0-bin desktop-file-utils appstream shared-mime-info
  librsvg2-dev libcairo2-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

# Another package manager run (an unattended upgrade, a second terminal) may
# hold a lock for a while: wait up to about five minutes for it instead of
# failing. apt-get waits for the dpkg locks itself (DPkg::Lock::Timeout), not
# for the package lists' lock or the download cache's lock; on those it is
# run again every five seconds. Other errors end the script at once.
apt_get() {
  local err tries=0
  err=$(mktemp)
  until $sudo apt-get -o DPkg::Lock::Timeout=300 "$@" 2>"$err"; do
    tries=$((tries + 1))
    if ! grep -Eq 'Could not get lock /var/(lib/apt/lists|cache/apt/archives)/lock' "$err" ||
      [ "$tries" -ge 60 ]; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    echo "Waiting for another package manager run to finish..." >&2
    sleep 5
  done
  cat "$err" >&2
  rm -f "$err"
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
