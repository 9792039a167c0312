# The libraries the program's code is built on, as imported targets:
# PkgConfig::BLITZ, LCMS2, EXIV2, LIBJPEG, LIBWEBP, ZLIB, LIBTIFF and LIBPNG, GIF::GIF,
# Threads::Threads, FreeImage::FreeImage, and the GUI toolkit as
# zintra_wxbase (its base library) and zintra_wxcore (with its GUI library).
# Needs ZintraTargets.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BLITZ REQUIRED IMPORTED_TARGET blitz)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# Metadata of written-back pictures; JPEG headers and PNG chunks.
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
# WebP pictures are decoded here; the container's chunks are found by its demux.
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# A written TIFF's resolution and colour tags; PNG fixtures of the tests.
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
# GIF files, read and written (giflib has no pkg-config file).
find_package(GIF REQUIRED)
find_package(Threads REQUIRED)
# The sanitizer builds set ZINTRA_FREEIMAGE_FLAGS and build FreeImage with
# them; the others use Debian's library.
if(DEFINED ZINTRA_FREEIMAGE_FLAGS)
  include(ZintraFreeImage)
else()
  find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
  find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})
endif()

zintra_wx_library(zintra_wxbase base)
# The GUI libraries (images, bitmaps, dialogs) for the host's application
# layer only; the effect libraries stay free of the toolkit.
zintra_wx_library(zintra_wxcore core base)
