brisola_unit_test(mci_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BadInputTableTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelMixerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciCommandParserTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciErrorTextTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciTestHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RateConverterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Spectrum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveDeviceBadInputTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveDeviceNoticeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveDevicePlaybackTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveDeviceSdlTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveDeviceStallTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveFormatsTest.cpp
  LIBS brisola_platform brisola_encodedtones PkgConfig::SNDFILE)

# The device on a private sound server (PulseAudio, PipeWire) that is killed,
# restarted and stopped under it: needs the servers, not a sound card;
# skipped with a reason where one cannot start.
add_executable(soundserver_tests ${CMAKE_CURRENT_LIST_DIR}/MciTestHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseServer.cpp ${CMAKE_CURRENT_LIST_DIR}/SoundFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundServerTest.cpp)
target_link_libraries(soundserver_tests PRIVATE brisola_platform brisola_testsupport PkgConfig::SNDFILE GTest::gtest_main)
gtest_discover_tests(soundserver_tests TEST_PREFIX "soundserver_tests." PROPERTIES LABELS sound-server
  DISCOVERY_TIMEOUT 60)

# The device through a private sound server (null sink, parec): needs the
# pulseaudio, pulseaudio-utils, pipewire, pipewire-pulse and wireplumber
# packages, so it is not a unit test.
add_executable(mci_pulse_tests
  ${CMAKE_CURRENT_LIST_DIR}/MciTestHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseServerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Spectrum.cpp)
target_link_libraries(mci_pulse_tests PRIVATE brisola_platform brisola_testsupport PkgConfig::SNDFILE GTest::gtest_main)
gtest_discover_tests(mci_pulse_tests TEST_PREFIX "mci_pulse_tests." PROPERTIES LABELS sound-server RUN_SERIAL TRUE
                     DISCOVERY_TIMEOUT 60)
