# libFuzzer targets. Each fuzz folder (viewer/tests/fuzz, editor/tests/fuzz,
# ...) is a small CMake project of its own, built with clang whatever
# compiler builds the suite, and run by cmake/lance-fuzz.
#
# In a fuzz folder's CMakeLists.txt, after include(.../TavFuzz.cmake), one
# line registers a target:
#   tav_fuzz(fuzz_nom [SOURCES src...] [LIBS lib...] [GRAINES folder...]
#            [OPTIONS -flag=value...])
# SOURCES defaults to fuzz_nom.cpp; GRAINES are folders whose files seed the
# target's corpus (committed or made at build time); OPTIONS are libFuzzer
# flags of its own (such as a -max_len fitted to its input). The targets go
# to cibles.txt in the build folder, one a line "name|seeds|options", where
# lance-fuzz reads them.
#
# In the suite's own CMakeLists.txt (sanitizer build only):
#   tav_fuzz_tests(test_name folder)
# adds one test that builds the folder's targets and runs them all at once
# for TAV_FUZZ_SECONDES each.

if(NOT PROJECT_NAME STREQUAL "TAV")
  # Inside a fuzz project: everything is instrumented, only the targets get
  # libFuzzer's main.
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(TAV_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=fuzzer-no-link ${TAV_FUZZ_SANITIZE} -g -O1)
  add_link_options(${TAV_FUZZ_SANITIZE})
  file(WRITE ${CMAKE_BINARY_DIR}/cibles.txt "")
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
  find_package(ZLIB REQUIRED)
endif()

function(tav_fuzz nom)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;GRAINES;OPTIONS" ${ARGN})
  if(NOT F_SOURCES)
    set(F_SOURCES ${nom}.cpp)
  endif()
  add_executable(${nom} ${F_SOURCES})
  target_link_libraries(${nom} PRIVATE ${F_LIBS})
  target_link_options(${nom} PRIVATE -fsanitize=fuzzer)
  set(graines "")
  foreach(g ${F_GRAINES})
    get_filename_component(g ${g} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND graines ${g})
  endforeach()
  list(JOIN graines " " graines)
  list(JOIN F_OPTIONS " " options)
  file(APPEND ${CMAKE_BINARY_DIR}/cibles.txt "${nom}|${graines}|${options}\n")
endfunction()

set(TAV_FUZZ_SECONDES 45 CACHE STRING "How long the tests run each fuzz target")

function(tav_fuzz_tests nom dossier)
  find_program(TAV_CLANGXX clang++)
  if(NOT TAV_SANITIZE OR NOT TAV_CLANGXX)
    return()
  endif()
  get_filename_component(dossier ${dossier} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${nom} COMMAND ${CMAKE_SOURCE_DIR}/cmake/lance-fuzz ${dossier}
           ${CMAKE_CURRENT_BINARY_DIR}/${nom} ${TAV_FUZZ_SECONDES})
  # The targets run side by side; the build before them uses a few cores.
  set_tests_properties(${nom} PROPERTIES TIMEOUT 900 PROCESSORS 3
                       FAIL_REGULAR_EXPRESSION "ERROR: |==ERROR|deadly signal|SUMMARY:")
endfunction()
