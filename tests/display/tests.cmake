# Display tests: the FLTK views and the event translation on a real X
# server. CTest starts one Xvfb (fixture xvfb) on a display number derived
# from the build folder, so parallel build folders do not meet. Later test
# folders use the same server through BRISOLA_XVFB_DISPLAY (":NN").
string(MD5 _display_hash "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${_display_hash}" 0 2 _display_hex)
math(EXPR BRISOLA_TEST_DISPLAY "100 + 0x${_display_hex} % 100")
set(BRISOLA_XVFB_DISPLAY ":${BRISOLA_TEST_DISPLAY}")
set(_xvfb ${CMAKE_CURRENT_LIST_DIR}/xvfb.sh)
# The fonts a user of the package has, whatever else this machine has
# (FONTCONFIG_FILE): a folder of links to the font files of the packages it
# recommends, and of DejaVu, which fontconfig itself depends on. A package
# that is not installed is missing from it (tools/install-deps installs them).
include(${PROJECT_SOURCE_DIR}/packaging/FontPackages.cmake)
set(DISPLAY_FONT_DIR ${PROJECT_BINARY_DIR}/tests/display-fonts)
file(MAKE_DIRECTORY ${DISPLAY_FONT_DIR})
set(_font_links)
foreach(_package fonts-dejavu-core ${BRISOLA_RECOMMENDED_FONTS})
  execute_process(COMMAND dpkg-query -W "-f=\${Status}" ${_package} OUTPUT_VARIABLE _status ERROR_QUIET)
  if(NOT _status STREQUAL "install ok installed")
    message(WARNING "${_package} is not installed: the display tests draw without it (tools/install-deps installs it)")
    continue()
  endif()
  execute_process(COMMAND dpkg-query -L ${_package} OUTPUT_VARIABLE _files ERROR_QUIET)
  string(REPLACE "\n" ";" _files "${_files}")
  foreach(_file IN LISTS _files)
    if(_file MATCHES "\\.(ttf|otf|ttc)$" AND NOT IS_DIRECTORY "${_file}")
      get_filename_component(_name "${_file}" NAME)
      list(APPEND _font_links ${_name})
      # Links made anew would make fontconfig read every font again.
      if(NOT IS_SYMLINK ${DISPLAY_FONT_DIR}/${_name})
        file(CREATE_LINK ${_file} ${DISPLAY_FONT_DIR}/${_name} SYMBOLIC)
      endif()
    endif()
  endforeach()
endforeach()
file(GLOB _old_links ${DISPLAY_FONT_DIR}/*)
foreach(_link IN LISTS _old_links)
  get_filename_component(_name "${_link}" NAME)
  if(NOT _name IN_LIST _font_links)
    file(REMOVE ${_link})
  endif()
endforeach()
set(FONTCONFIG_CACHE_DIR ${PROJECT_BINARY_DIR}/fontconfig-cache)
set(BRISOLA_TEST_FONTCONFIG ${PROJECT_BINARY_DIR}/tests/display-fonts.conf)
configure_file(${CMAKE_CURRENT_LIST_DIR}/fonts.conf.in ${BRISOLA_TEST_FONTCONFIG} @ONLY)
set(_xvfb_pid ${PROJECT_BINARY_DIR}/xvfb-display-tests.pid)

add_test(NAME display_xvfb_start COMMAND ${_xvfb} start ${BRISOLA_XVFB_DISPLAY} ${_xvfb_pid})
set_tests_properties(display_xvfb_start PROPERTIES FIXTURES_SETUP xvfb LABELS display)
add_test(NAME display_xvfb_stop COMMAND ${_xvfb} stop ${BRISOLA_XVFB_DISPLAY} ${_xvfb_pid})
set_tests_properties(display_xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb LABELS display)

add_executable(display_tests
  ${CMAKE_CURRENT_LIST_DIR}/DisplayFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InfoTextTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoopWakeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoxTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MouseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NameIsolationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveDialogTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XInput.cpp)
target_link_libraries(display_tests PRIVATE brisola_platform brisola_res brisola_testsupport GTest::gtest_main
  ${FLTK_LIB} ${X11_LIBRARIES})
target_compile_definitions(display_tests PRIVATE BRISOLA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# Discovery runs the binary at build time, without a display: only the
# tests open it.
gtest_discover_tests(display_tests TEST_PREFIX "display_tests."
  PROPERTIES LABELS display FIXTURES_REQUIRED xvfb
  ENVIRONMENT "DISPLAY=${BRISOLA_XVFB_DISPLAY}"
  ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${BRISOLA_TEST_FONTCONFIG}" RUN_SERIAL TRUE
  DISCOVERY_TIMEOUT 60)
