# Results are pinned to single-precision arithmetic in a stated order: no fused
# multiply-add, no reassociation, no fast-math anywhere.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(CMAKE_CXX_FLAGS_RELEASE "-O2")
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra)

# The sanitizer builds optimise at -O1 and keep line tables only (-g1): what
# the sanitizers check is the same, their reports still name file and line,
# and the instrumented build costs less than half the compile time of
# -O2 -g (the expression templates of the pixel loops are the bulk of it).
if(ZINTRA_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
           -fno-omit-frame-pointer)
  add_compile_options(${_san} -O1 -g1)
  add_link_options(${_san})
  # FreeImage is built here too (cmake/ZintraFreeImage.cmake), under
  # AddressSanitizer alone, UBSan taken off again: its own code loads and
  # stores words at odd addresses on valid files (its byte swapping, its
  # Photoshop reader), which UBSan names undefined, and the overruns of its
  # readers are what it is built for.
  set(ZINTRA_FREEIMAGE_FLAGS -fno-sanitize=undefined,float-cast-overflow)
elseif(ZINTRA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -O1 -g1)
  add_link_options(-fsanitize=thread)
elseif(NOT ZINTRA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZINTRA_SANITIZE must be address, thread or empty")
endif()
