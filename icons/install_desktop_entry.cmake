# Run at install time, so the entry names the program where it is being installed
# (`cmake --install --prefix` included).
set(VELMORA_BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
configure_file("${ENTRY_TEMPLATE}" "${ENTRY_OUTPUT}" @ONLY)
file(INSTALL "${ENTRY_OUTPUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
