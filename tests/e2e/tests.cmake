# The program end to end under Xvfb, driven with real X input.
add_executable(brisola_e2e_host ${CMAKE_CURRENT_LIST_DIR}/E2eHost.cpp)
target_link_libraries(brisola_e2e_host PRIVATE brisola_app ${FLTK_LIB})

# Whether the FLTK found has its Wayland backend (FLTK 1.4 built with it).
find_file(FLTK_CONFIG_HEADER FL/fl_config.h)   # FLTK 1.4's build options; 1.3 has none
set(BRISOLA_FLTK_WAYLAND 0)
if(FLTK_CONFIG_HEADER)
  file(STRINGS "${FLTK_CONFIG_HEADER}" _fltk_wayland REGEX "^#define FLTK_USE_WAYLAND 1")
  if(_fltk_wayland)
    set(BRISOLA_FLTK_WAYLAND 1)
  endif()
endif()

# Another X client that drags and takes drops (XDND), for the drag-and-drop tests.
find_package(X11 REQUIRED)
add_executable(xdnd_peer ${CMAKE_CURRENT_LIST_DIR}/XdndPeer.cpp)
target_link_libraries(xdnd_peer PRIVATE X11::X11)

# A pointer for the headless sway, which has none, for the Wayland drag test.
set(_wayland_pointer "")
if(BRISOLA_FLTK_WAYLAND)
  add_executable(wayland_pointer ${CMAKE_CURRENT_LIST_DIR}/WaylandPointer.cpp)
  target_link_libraries(wayland_pointer PRIVATE PkgConfig::WAYLAND_CLIENT)
  set(_wayland_pointer "$<TARGET_FILE:wayland_pointer>")
endif()

add_executable(e2e_tests ${CMAKE_CURRENT_LIST_DIR}/E2eTest.cpp)
target_compile_definitions(e2e_tests PRIVATE E2E_HOST="$<TARGET_FILE:brisola_e2e_host>"
  E2E_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/reference"
  E2E_BITMAP_DIR="${PROJECT_SOURCE_DIR}/res/bitmaps"
  E2E_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/lsan.supp"
  E2E_FLTK_VERSION="${FLTK_VERSION}" E2E_FLTK_WAYLAND=${BRISOLA_FLTK_WAYLAND}
  E2E_FONTCONFIG="${BRISOLA_TEST_FONTCONFIG}" E2E_XDND_PEER="$<TARGET_FILE:xdnd_peer>"
  E2E_WAYLAND_POINTER="${_wayland_pointer}" E2E_WAYLAND_PEER="${CMAKE_CURRENT_LIST_DIR}/wayland_peer.py")
target_link_libraries(e2e_tests PRIVATE brisola_testsupport GTest::gtest_main)
add_dependencies(e2e_tests brisola_e2e_host xdnd_peer)
if(BRISOLA_FLTK_WAYLAND)
  add_dependencies(e2e_tests wayland_pointer)
endif()
gtest_discover_tests(e2e_tests TEST_PREFIX "e2e_tests." PROPERTIES LABELS display FIXTURES_REQUIRED xvfb
  ENVIRONMENT "DISPLAY=${BRISOLA_XVFB_DISPLAY}" ENVIRONMENT_MODIFICATION "FLTK_BACKEND=set:x11" RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)

# The shipped program with no X server to talk to: needs no display.
brisola_unit_test(nodisplay_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoDisplayTest.cpp)
target_compile_definitions(nodisplay_tests PRIVATE BRISOLA_EXE="$<TARGET_FILE:brisola>")
add_dependencies(nodisplay_tests brisola)

# Orca and pyatspi reading the program under the Xvfb CTest starts, on
# private session and accessibility buses.
add_executable(screenreader_tests ${CMAKE_CURRENT_LIST_DIR}/ScreenReaderTest.cpp)
target_compile_definitions(screenreader_tests PRIVATE SR_HOST="$<TARGET_FILE:brisola_e2e_host>"
  SR_PROBE="${CMAKE_CURRENT_LIST_DIR}/a11y_probe.py" SR_FLTK_WAYLAND=${BRISOLA_FLTK_WAYLAND})
target_link_libraries(screenreader_tests PRIVATE brisola_testsupport GTest::gtest_main)
add_dependencies(screenreader_tests brisola_e2e_host)
gtest_discover_tests(screenreader_tests TEST_PREFIX "screenreader_tests." PROPERTIES LABELS display
  FIXTURES_REQUIRED xvfb ENVIRONMENT "DISPLAY=${BRISOLA_XVFB_DISPLAY}" RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)

# Save To through the real XDG desktop portal and its GTK backend, on a
# private session bus under the Xvfb CTest starts, and under a headless
# sway (FLTK 1.4 with Wayland); and the cases where no portal answers.
add_executable(portal_tests ${CMAKE_CURRENT_LIST_DIR}/PortalSaveTest.cpp)
target_compile_definitions(portal_tests PRIVATE PORTAL_HOST="$<TARGET_FILE:brisola_e2e_host>"
  PORTAL_FLTK_WAYLAND=${BRISOLA_FLTK_WAYLAND} PORTAL_WAYLAND_POINTER="${_wayland_pointer}")
target_link_libraries(portal_tests PRIVATE brisola_testsupport GTest::gtest_main)
add_dependencies(portal_tests brisola_e2e_host)
if(BRISOLA_FLTK_WAYLAND)
  add_dependencies(portal_tests wayland_pointer)
endif()
gtest_discover_tests(portal_tests TEST_PREFIX "portal_tests." PROPERTIES LABELS display FIXTURES_REQUIRED xvfb
  ENVIRONMENT "DISPLAY=${BRISOLA_XVFB_DISPLAY}" ENVIRONMENT_MODIFICATION "FLTK_BACKEND=set:x11" RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
