# Install step: writes the desktop entry from its template, with Path set to
# the installed data folder. Given KORVALA_DESKTOP_TEMPLATE, KORVALA_DESKTOP_ENTRY
# and KORVALA_DATA_SUBDIR (relative to the install prefix, or absolute).
# Also usable as a script: cmake -DKORVALA_DESKTOP_TEMPLATE=... -DCMAKE_INSTALL_PREFIX=... -P

if(IS_ABSOLUTE "${KORVALA_DATA_SUBDIR}")
  set(KORVALA_DATA_DIR "${KORVALA_DATA_SUBDIR}")
else()
  set(KORVALA_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${KORVALA_DATA_SUBDIR}")
endif()
configure_file("${KORVALA_DESKTOP_TEMPLATE}" "${KORVALA_DESKTOP_ENTRY}" @ONLY)
