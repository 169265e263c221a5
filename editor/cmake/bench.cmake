# The document layer's benchmark: built with the editor, run by hand
# (never by the tests).
if(TARGET tav_cerfa AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_TAVStream.cpp)
  add_executable(bench_TAVStream ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_TAVStream.cpp)
  target_link_libraries(bench_TAVStream PRIVATE tav_cerfa)
endif()
