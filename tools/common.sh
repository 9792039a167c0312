# Shared by the set-up scripts: the clone's root, package installation and the
# configure-and-build step. Sourced, not run.
set -euo pipefail
ZINTRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Debian packages the build, the tests and the application need.
ZINTRA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libwxgtk3.2-dev libgtk-3-dev libfreeimage-dev liblcms2-dev libblitz0-dev
  libexiv2-dev libjpeg62-turbo-dev zlib1g-dev libtiff-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool openbox x11-utils
  # Tests of the image files: CMYK and RGB profiles, Little CMS's own tools.
  libgs-common icc-profiles-free liblcms2-utils
  # Tests of files as other programs write them and read them, their
  # fixtures made at test time, and the loader fuzz target's seeds from other
  # writers (tests/fuzz/writer_seeds.py): ImageMagick, GraphicsMagick, vips,
  # Pillow, libjpeg's djpeg, libtiff's tools, exiftool.
  imagemagick graphicsmagick libvips-tools python3-pil libjpeg-turbo-progs
  libtiff-tools libimage-exiftool-perl
  # Tests of the preset and settings numbers: the locale sources, from which
  # they compile a locale with a decimal comma of their own.
  locales
)

zintra_install_packages() {
  local missing=() p
  for p in "${ZINTRA_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# zintra_build DIR [cmake options...] -- [targets...]
zintra_build() {
  local dir="$1"; shift
  local opts=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S "$ZINTRA_ROOT" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
}
