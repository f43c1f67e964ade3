# Where the program finds its data folder (unit), and the program installed
# into a temporary prefix (install): file list, validators, a start from
# another folder under the Xvfb of the display tests.
brisola_unit_test(data_directory_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataDirectoryTest.cpp
  LIBS brisola_app)

find_program(BRISOLA_IDENTIFY NAMES identify-im6.q16 identify-im6 identify REQUIRED)
add_executable(install_tests ${CMAKE_CURRENT_LIST_DIR}/InstallTest.cpp)
target_compile_definitions(install_tests PRIVATE
  BRISOLA_BUILD_DIR="${PROJECT_BINARY_DIR}"
  BRISOLA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  BRISOLA_CMAKE="${CMAKE_COMMAND}"
  BRISOLA_CPACK="${CMAKE_CPACK_COMMAND}"
  BRISOLA_IDENTIFY="${BRISOLA_IDENTIFY}"
  BRISOLA_FLTK_VERSION="${FLTK_VERSION}"
  BRISOLA_AUDIO_MODULE_PATH="${BRISOLA_AUDIO_MODULE_INSTALL_DIR}/brisola-audio.so")
target_link_libraries(install_tests PRIVATE brisola_testsupport GTest::gtest_main)
# It installs what these build.
add_dependencies(install_tests brisola brisola_audio_module brisola_info_file brisola_packaging_files)
gtest_discover_tests(install_tests TEST_PREFIX "install_tests." PROPERTIES LABELS install FIXTURES_REQUIRED xvfb
  ENVIRONMENT "DISPLAY=${BRISOLA_XVFB_DISPLAY}" ENVIRONMENT_MODIFICATION "FLTK_BACKEND=set:x11" RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
