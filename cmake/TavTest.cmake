# Test helpers. Every test gets a time limit, the offscreen Qt platform unless
# it asks for a real X server, and runs through cmake/lance-test: its own
# HOME and XDG folders, made afresh for each run so that no test touches the
# user's desktop settings, and the C.UTF-8 locale whatever the caller's.
set(TAV_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TAV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "TAV_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "TAV_DIR=${TAV_DIR}"
  # No test reaches a print server unless it starts its own.
  "CUPS_SERVER=${CMAKE_BINARY_DIR}/aucun-serveur-cups")

# tav_test(NAME SOURCES src... [LIBS lib...] [TIMEOUT s] [XVFB] [ENV k=v...])
function(tav_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;ENV;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Qt6::Test)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(env ${TAV_TEST_ENV} ${T_ENV})
  set(xvfb "")
  if(T_XVFB)
    set(xvfb --xvfb)
    list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/lance-test ${xvfb} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
