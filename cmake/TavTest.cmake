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

# tav_test_options(test_Name option...)
# The options of one test of a tests folder, given before its tav_tests:
# XVFB, TIMEOUT s, and LIBS, DEPENDS or ENV beyond the folder's.
macro(tav_test_options nom)
  set(TAV_TEST_OPTIONS_${nom} ${ARGN})
endmacro()

# tav_tests(PREFIX [LIBS lib...] [DEPENDS target...])
# Every test_*.cpp of the calling tests folder is one test program,
# PREFIX_test_*, linked with LIBS and built after DEPENDS, with the options
# tav_test_options gave it.
function(tav_tests prefixe)
  cmake_parse_arguments(D "" "" "LIBS;DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src ${sources})
    get_filename_component(nom ${src} NAME_WE)
    cmake_parse_arguments(O "XVFB" "TIMEOUT" "LIBS;DEPENDS;ENV" ${TAV_TEST_OPTIONS_${nom}})
    set(options "")
    if(O_XVFB)
      list(APPEND options XVFB)
    endif()
    if(O_TIMEOUT)
      list(APPEND options TIMEOUT ${O_TIMEOUT})
    endif()
    if(O_ENV)
      list(APPEND options ENV ${O_ENV})
    endif()
    tav_test(${prefixe}_${nom} SOURCES ${src} LIBS ${D_LIBS} ${O_LIBS} DEPENDS ${D_DEPENDS} ${O_DEPENDS} ${options})
  endforeach()
endfunction()
