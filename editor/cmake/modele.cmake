# The sample template in the program folder (@Cerfa/CERFA-Exemple.*) and the
# editor's icon, made by a small generator of our own at build time.
add_executable(tav_cerfa_modele ${CMAKE_CURRENT_SOURCE_DIR}/outils/Modele.cpp)
target_link_libraries(tav_cerfa_modele PRIVATE tav_cerfa)
set(TAV_CERFA_EXEMPLE
  ${TAV_DIR}/@Cerfa/CERFA-Exemple.bmp
  ${TAV_DIR}/@Cerfa/CERFA-Exemple.txt
  ${TAV_DIR}/@Cerfa/CERFA-Exemple.crf
  ${TAV_DIR}/Cerfa.ico)
add_custom_command(OUTPUT ${TAV_CERFA_EXEMPLE}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tav_cerfa_modele> ${TAV_DIR}
  DEPENDS tav_cerfa_modele
  COMMENT "Sample CERFA template")
add_custom_target(tav_cerfa_exemple ALL DEPENDS ${TAV_CERFA_EXEMPLE})
