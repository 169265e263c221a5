# tav_programme(PROGRAM LIBRARY [EXCLUDE regex] [LIBS lib...])
# In a program's folder: its units (every .cpp, .h and .qrc beside it but
# main.cpp and what EXCLUDE matches) in the static library LIBRARY, so that
# tests link them without a screen, and PROGRAM from main.cpp in the ready
# program folder. LIBS are linked into the library besides the toolkit.
function(tav_programme programme bibliotheque)
  cmake_parse_arguments(P "" "EXCLUDE" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(P_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${P_EXCLUDE}")
  endif()
  add_library(${bibliotheque} STATIC ${sources})
  target_include_directories(${bibliotheque} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${bibliotheque} PUBLIC tav_commun Qt6::Widgets ${P_LIBS})
  add_executable(${programme} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${programme} PRIVATE ${bibliotheque})
  set_target_properties(${programme} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TAV_DIR})
endfunction()
