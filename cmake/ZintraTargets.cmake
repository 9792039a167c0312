# zintra_library(NAME DEPS...): a static library of every .cpp in the current
# folder (a header-only interface library while the folder has none).
function(zintra_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# zintra_test(NAME DEPS...): one GoogleTest executable of every .cpp in the
# current folder, each test case registered with ctest.
function(zintra_test name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/support/sanitizer/ToolkitSuppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} zintra_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZINTRA_PHOTOS=${ZINTRA_PHOTOS};ZINTRA_SOURCE=${PROJECT_SOURCE_DIR}")
endfunction()
