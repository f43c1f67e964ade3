# Runs at install time, when the prefix is known (cmake --install --prefix
# may differ from the configured one): writes the desktop entry with the
# absolute paths of the program and of its data folder, then installs it.
# Set by the install rule before: BRISOLA_DESKTOP_IN, BRISOLA_DESKTOP_STAGING,
# BRISOLA_BINDIR, BRISOLA_DATADIR (both relative to the prefix).
cmake_path(APPEND CMAKE_INSTALL_PREFIX "${BRISOLA_BINDIR}" OUTPUT_VARIABLE BRISOLA_INSTALL_BINDIR)
cmake_path(APPEND CMAKE_INSTALL_PREFIX "${BRISOLA_DATADIR}" "brisola" OUTPUT_VARIABLE BRISOLA_INSTALL_DATADIR)
cmake_path(NORMAL_PATH BRISOLA_INSTALL_BINDIR)
cmake_path(NORMAL_PATH BRISOLA_INSTALL_DATADIR)
# One staging file per destination: installs into two prefixes at once do
# not write each other's paths.
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
cmake_path(GET BRISOLA_DESKTOP_IN STEM LAST_ONLY desktop_name)
set(staged "${BRISOLA_DESKTOP_STAGING}/${destination}/${desktop_name}")
configure_file("${BRISOLA_DESKTOP_IN}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${BRISOLA_DATADIR}/applications" TYPE FILE
     FILES "${staged}")
file(REMOVE_RECURSE "${BRISOLA_DESKTOP_STAGING}/${destination}")
