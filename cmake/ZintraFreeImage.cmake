# FreeImage::FreeImage for the sanitizer builds: FreeImage built here from
# Debian's source package of the installed version (Debian's patches
# applied, Debian's system libraries beneath it), with the sanitizer flags
# the including build puts in ZINTRA_FREEIMAGE_FLAGS, so that an overrun in
# any of its readers is reported where it happens, not later and elsewhere.
#
# The source is fetched once (apt-get source, which needs a deb-src entry:
# tools/common.sh adds one) into ZINTRA_FREEIMAGE_SOURCE, shared by the build
# folders; each folder compiles its own library, and ninja rebuilds it only
# when it is missing. A shared library of a name of its own, so that it
# initialises itself as Debian's does and a test program that loads
# Debian's instead fails to start.
set(ZINTRA_FREEIMAGE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../build/freeimage-src CACHE PATH
    "Debian's FreeImage source, fetched here when missing")
get_filename_component(_fi_src ${ZINTRA_FREEIMAGE_SOURCE} ABSOLUTE)

if(NOT EXISTS ${_fi_src}/Source/FreeImage.h)
  execute_process(COMMAND dpkg-query -W -f=\${source:Version} libfreeimage3
                  OUTPUT_VARIABLE _fi_version RESULT_VARIABLE _fi_rc)
  if(NOT _fi_rc EQUAL 0 OR _fi_version STREQUAL "")
    message(FATAL_ERROR "libfreeimage3 is not installed (tools/common.sh installs it)")
  endif()
  message(STATUS "Fetching Debian's FreeImage ${_fi_version} source into ${_fi_src}")
  set(_fi_fetch ${_fi_src}.fetch)
  file(REMOVE_RECURSE ${_fi_fetch})
  file(MAKE_DIRECTORY ${_fi_fetch})
  execute_process(COMMAND apt-get source -q freeimage=${_fi_version}
                  WORKING_DIRECTORY ${_fi_fetch} RESULT_VARIABLE _fi_rc)
  file(GLOB _fi_tree LIST_DIRECTORIES true ${_fi_fetch}/freeimage-*)
  list(FILTER _fi_tree INCLUDE REGEX "/freeimage-[^/]*$")
  set(_fi_tree_dir "")
  foreach(_entry ${_fi_tree})
    if(IS_DIRECTORY ${_entry})
      set(_fi_tree_dir ${_entry})
    endif()
  endforeach()
  if(NOT _fi_rc EQUAL 0 OR _fi_tree_dir STREQUAL "")
    message(FATAL_ERROR "apt-get source freeimage=${_fi_version} failed: it needs a deb-src entry, "
                        "apt-get update and dpkg-dev (tools/common.sh's install step sees to them)")
  endif()
  file(RENAME ${_fi_tree_dir} ${_fi_src})
  file(REMOVE_RECURSE ${_fi_fetch})
endif()

# The sources Debian's build compiles (its gensrclist.sh): every C++ file
# under Source, the JPEG transform left out (its one C file only checks that
# the header compiles as C); the libraries it bundles upstream are Debian's
# system ones.
file(GLOB_RECURSE _fi_sources ${_fi_src}/Source/*.cpp)
list(FILTER _fi_sources EXCLUDE REGEX "/JPEGTransform\\.cpp$")
pkg_check_modules(FREEIMAGE_DEPS REQUIRED IMPORTED_TARGET
  libjpeg libopenjp2 libpng libraw libtiff-4 libwebpmux OpenEXR zlib libjxr)

add_library(zintra_freeimage SHARED ${_fi_sources})
set_target_properties(zintra_freeimage PROPERTIES OUTPUT_NAME freeimage-sanitized
  CXX_STANDARD 14 CXX_EXTENSIONS ON C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
target_include_directories(zintra_freeimage PRIVATE ${_fi_src}/Source ${_fi_src}/Source/Metadata
                           ${_fi_src}/Source/FreeImageToolkit)
# Its users include Debian's FreeImage.h, of the same version and patches;
# the source folder, beside it, holds headers of common names.
# Not our code: its warnings are not ours to mend. The flags come last, so
# that they decide optimisation and sanitizers over the folder's own.
target_compile_options(zintra_freeimage PRIVATE -fexceptions -w ${ZINTRA_FREEIMAGE_FLAGS})
target_link_options(zintra_freeimage PRIVATE ${ZINTRA_FREEIMAGE_FLAGS})
target_link_libraries(zintra_freeimage PRIVATE PkgConfig::FREEIMAGE_DEPS m)
add_library(FreeImage::FreeImage ALIAS zintra_freeimage)
