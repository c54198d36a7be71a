# cw_add_tests(<target> LABEL <library> [GL] SOURCES ... LIBS ...)
# Builds one GoogleTest program and registers each test with ctest, labelled with its
# library's name and, for tests that need an X server and OpenGL, also "gl".
function(cw_add_tests target)
  cmake_parse_arguments(A "GL" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${A_LABEL})
  if(A_GL)
    list(APPEND labels gl)
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${labels}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()
