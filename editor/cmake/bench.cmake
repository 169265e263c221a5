# The document layer's benchmark: built with the editor, run by hand
# (never by the tests).
if(TARGET tav_cerfa AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_TAVStream.cpp)
  add_executable(bench_TAVStream ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_TAVStream.cpp)
  target_link_libraries(bench_TAVStream PRIVATE tav_cerfa)
endif()
# The card lookups' and the input file's benchmark: it copies the ready
# program folder and makes a test card of its own.
if(TARGET tav_cerfa AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_Recherches.cpp)
  add_executable(bench_Recherches ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_Recherches.cpp)
  target_link_libraries(bench_Recherches PRIVATE tav_cerfa)
  target_compile_definitions(bench_Recherches PRIVATE TAV_DIR="${TAV_DIR}" TAV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# Printing's benchmark, on a print server of its own (the tests' helper).
if(TARGET tav_cerfa AND TARGET tav_test_outils AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_Impression.cpp)
  add_executable(bench_Impression ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_Impression.cpp)
  target_link_libraries(bench_Impression PRIVATE tav_cerfa tav_test_outils)
  target_compile_definitions(bench_Impression PRIVATE TAV_DIR_BANC="${TAV_DIR}")
endif()

# The poller's benchmark, run by hand under cmake/xvfb-test.
add_executable(bench_HookTimer ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_HookTimer.cpp)
target_link_libraries(bench_HookTimer PRIVATE tav_cerfa PkgConfig::XCB)
target_compile_definitions(bench_HookTimer PRIVATE TAV_DIR_DEFAUT="${TAV_DIR}")
