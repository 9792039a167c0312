# zintra_wx_library(NAME COMPONENT...): an interface library of the GUI
# toolkit's libraries named (and those they need), its headers taken as the
# system's.
function(zintra_wx_library name)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

# zintra_library(NAME DEPS... [EXCLUDE FILE...] [SOURCES FILE...]): a static
# library of every .cpp in the current folder but those EXCLUDE names, and of
# the SOURCES taken from elsewhere (a header-only interface library while
# there are none).
function(zintra_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;SOURCES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_file ${ARG_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_file})
  endforeach()
  list(APPEND _src ${ARG_SOURCES})
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_UNPARSED_ARGUMENTS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# zintra_test(NAME DEPS...): one GoogleTest executable of every .cpp in the
# current folder, each test case registered with ctest but the window cases
# (suites named Xvfb...), which need a display: the folder's own tests run
# those on a virtual display (ZINTRA_DISPLAY), so that each case is listed
# once, where it runs.
function(zintra_test name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/support/sanitizer/ToolkitSuppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} zintra_test_support GTest::gtest GTest::gtest_main)
  # Every test file starts with GoogleTest and the standard headers: compiled
  # once per test program instead of once per file.
  set(_pch <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstdint> <cstdlib> <cstring> <filesystem> <functional>
    <memory> <mutex> <stdexcept> <string> <thread> <vector>)
  target_precompile_headers(${name} PRIVATE ${_pch})
  add_dependencies(zintra_tests ${name})
  zintra_discover_tests(${name} FILTER "-Xvfb*:*/Xvfb*")
endfunction()

# zintra_discover_tests(TARGET [PREFIX p] [FILTER f] [ENV NAME=VALUE...]):
# registers each test case of TARGET (those FILTER selects, named PREFIX +
# case) with ctest, with the folder of test photographs, the source tree and
# ENV in their environment. gtest_discover_tests flattens its PROPERTIES list,
# so that only the first NAME=VALUE of an ENVIRONMENT would arrive; the
# environment is set instead by a ctest script of our own that runs after the
# discovery script. That script also labels the cases that start threads
# (see ZINTRA_THREAD_PROGRAMS in tests/CMakeLists.txt) "threads".
function(zintra_discover_tests target)
  cmake_parse_arguments(ARG "" "PREFIX;FILTER" "ENV" ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}_${ARG_PREFIX}tests" _list)
  gtest_discover_tests(${target} TEST_PREFIX "${ARG_PREFIX}" TEST_FILTER "${ARG_FILTER}" TEST_LIST ${_list}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  set(_env "ZINTRA_PHOTOS=${ZINTRA_PHOTOS}" "ZINTRA_SOURCE=${PROJECT_SOURCE_DIR}" ${ARG_ENV})
  # The runs with a prefix repeat cases under another setting (a baseline
  # instruction set, say), not another way of using threads.
  if(ARG_PREFIX)
    set(_threads "^$")
  elseif(target IN_LIST ZINTRA_THREAD_PROGRAMS)
    set(_threads ".")
  else()
    set(_threads "${ZINTRA_THREAD_TESTS}")
  endif()
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${_list}_properties.cmake)
  file(WRITE ${_script}
    "if(${_list})\n"
    "  set_tests_properties(\${${_list}} PROPERTIES ENVIRONMENT [==[${_env}]==] TIMEOUT ${ZINTRA_CASE_TIMEOUT})\n"
    "  foreach(_test IN LISTS ${_list})\n"
    "    if(_test MATCHES [==[${_threads}]==])\n"
    "      set_tests_properties(\${_test} PROPERTIES LABELS threads)\n"
    "    endif()\n"
    "  endforeach()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
endfunction()

# Every test of the current folder without a TIMEOUT of its own gets
# ZINTRA_TEST_TIMEOUT; call at the end of a folder's add_test()s.
function(zintra_test_timeouts)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    get_test_property(${_test} TIMEOUT _timeout)
    if(NOT _timeout)
      set_tests_properties(${_test} PROPERTIES TIMEOUT ${ZINTRA_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()
