# cw_add_tests(<target> LABEL <library> [GL] [TIMEOUT <seconds>] SOURCES ... LIBS ...)
# Builds one GoogleTest program and registers each test with ctest, labelled with its
# library's name and, for tests that need an X server and OpenGL, also "gl".
# Every test program runs from cw_test_main, which gives it a temporary folder of its own.
# Each test has a time limit, so that a hang fails that test instead of stopping the run:
# TIMEOUT, or cw_test_timeout, several times the slowest honest run on a busy machine.
# Programs that open widgets (labelled app or gl) also get cw_modal_guard: a modal window that
# no answer of the test takes fails the test within seconds, named, instead of hanging it.
set(cw_test_timeout 600)
add_library(cw_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
target_link_libraries(cw_test_main PUBLIC GTest::gtest)
# Helpers that tests of several libraries share, such as OwnSystemVObjects.h.
target_include_directories(cw_test_main PUBLIC ${CMAKE_CURRENT_LIST_DIR})

find_package(Qt5 QUIET COMPONENTS Widgets)
if(Qt5Widgets_FOUND)
  # An object library, so that its start-up hook is linked in although nothing calls it.
  add_library(cw_modal_guard OBJECT ${CMAKE_CURRENT_LIST_DIR}/ModalGuard.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/ModalGuard.h)
  target_include_directories(cw_modal_guard PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(cw_modal_guard PUBLIC Qt5::Widgets GTest::gtest)
endif()

function(cw_add_tests target)
  cmake_parse_arguments(A "GL" "TIMEOUT" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock cw_test_main)
  set(labels ${A_LABEL})
  if(A_GL)
    list(APPEND labels gl)
  endif()
  if(TARGET cw_modal_guard AND (A_GL OR "app" IN_LIST A_LABEL))
    target_link_libraries(${target} PRIVATE cw_modal_guard)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${cw_test_timeout})
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST ${target}_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # Discovery flattens list-valued properties, so the labels are set by a script that ctest
  # runs after the discovered tests are known.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${label_script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\" TIMEOUT ${A_TIMEOUT})\n"
    "endif()\n"
    "# The clipboard belongs to the X server, which the tests of a run share: tests that\n"
    "# paste (their names say so) take turns.\n"
    "foreach(t IN LISTS ${target}_TESTS)\n"
    "  if(t MATCHES \"Paste\")\n"
    "    set_tests_properties(\${t} PROPERTIES RESOURCE_LOCK x-clipboard)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# cw_add_whole_run(<target> LABELS <label>...)
# One more ctest entry that runs all the tests of <target> in one process, twice over: no
# test may leave a thread, a worker or process-wide state behind that breaks a later one.
# It runs every test of the program twice, so its time limit is TIMEOUT or cw_whole_run_timeout.
set(cw_whole_run_timeout 3600)
function(cw_add_whole_run target)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${cw_whole_run_timeout})
  endif()
  add_test(NAME ${target}.AllInOneProcess COMMAND ${target} --gtest_repeat=2
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${target}.AllInOneProcess PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT})
endfunction()
