# Shared by the set-up scripts: the clone's root, package installation and the
# configure-and-build step. Sourced, not run.
set -euo pipefail
ZINTRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Debian packages the build, the tests and the application need.
ZINTRA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libwxgtk3.2-dev libgtk-3-dev libfreeimage-dev liblcms2-dev libblitz0-dev
  libexiv2-dev libjpeg62-turbo-dev zlib1g-dev libtiff-dev libpng-dev libgif-dev libwebp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool openbox x11-utils
  # Tests of the image files: CMYK and RGB profiles, Little CMS's own tools.
  libgs-common icc-profiles-free liblcms2-utils
  # Tests of files as other programs write them and read them, their
  # fixtures made at test time, and the loader fuzz target's seeds from other
  # writers (tests/fuzz/writer_seeds.py): ImageMagick, GraphicsMagick, vips,
  # Pillow, libjpeg's djpeg, libtiff's tools, netpbm, exiftool.
  imagemagick graphicsmagick libvips-tools python3-pil libjpeg-turbo-progs
  libtiff-tools netpbm libimage-exiftool-perl
  # Tests of the preset and settings numbers: the locale sources, from which
  # they compile a locale with a decimal comma of their own.
  locales
  # The sanitizer builds compile FreeImage from Debian's source package
  # (cmake/ZintraFreeImage.cmake): dpkg-dev unpacks it, and Debian's build
  # of it stands on these libraries.
  dpkg-dev libjxr-dev libopenexr-dev libopenjp2-7-dev libraw-dev
)

# A deb-src entry for each archive of the system's deb entries, when there
# is none, so that apt-get source can fetch Debian's FreeImage source.
zintra_add_source_entries() {
  local apt=/etc/apt
  grep -qsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' \
    "$apt"/sources.list "$apt"/sources.list.d/*.list "$apt"/sources.list.d/*.sources && return 0
  echo "Adding deb-src entries for Debian's source packages"
  if [ -f "$apt/sources.list.d/debian.sources" ]; then
    sed -E 's/^Types:.*/Types: deb-src/' "$apt/sources.list.d/debian.sources" |
      "${sudo[@]}" tee "$apt/sources.list.d/zintra-deb-src.sources" >/dev/null
  else
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$apt/sources.list" |
      "${sudo[@]}" tee "$apt/sources.list.d/zintra-deb-src.list" >/dev/null
  fi
}

zintra_install_packages() {
  local missing=() p
  for p in "${ZINTRA_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # Debian's FreeImage source must be known to apt (see above).
  local sources=1
  [[ "$(apt-cache showsrc freeimage 2>/dev/null)" == *"Package: freeimage"* ]] && sources=0
  [ ${#missing[@]} -eq 0 ] && [ "$sources" -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  [ "$sources" -eq 0 ] || zintra_add_source_entries
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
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
