# korvala_man_page(<name>): installs docs/<name>.1 as a manual page. Debian
# keeps manual pages compressed, without a time stamp in the archive.

find_program(KORVALA_GZIP gzip REQUIRED)

function(korvala_man_page name)
  set(page ${PROJECT_SOURCE_DIR}/docs/${name}.1)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${page} ${copy}
                     COMMAND ${KORVALA_GZIP} -9 -n -f ${copy}
                     DEPENDS ${page} VERBATIM)
  add_custom_target(${name}_man ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
