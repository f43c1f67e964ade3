# The waveaudio device: play-to-first-sound latency and open cost (Google
# Benchmark), and peak memory while playing a 1 GiB file (its own process).
add_executable(mci_bench
  ${CMAKE_CURRENT_LIST_DIR}/BenchWavFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciBench.cpp)
target_link_libraries(mci_bench PRIVATE brisola_platform benchmark::benchmark)
add_dependencies(benchmarks mci_bench)

add_executable(mci_memory_bench
  ${CMAKE_CURRENT_LIST_DIR}/BenchWavFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciMemoryBench.cpp)
target_link_libraries(mci_memory_bench PRIVATE brisola_platform)
add_dependencies(benchmarks mci_memory_bench)

# The device against a bare SDL program, both as whole processes: CPU while
# playing, and play to first sound on the dummy driver and on a private
# PulseAudio daemon. The two players live in helpers/, out of run-all's way.
add_executable(mci_playback_bench
  ${CMAKE_CURRENT_LIST_DIR}/BenchWavFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaybackBench.cpp
  ${PROJECT_SOURCE_DIR}/tests/mci/PulseServer.cpp)
target_link_libraries(mci_playback_bench PRIVATE brisola_benchsupport Threads::Threads)
add_executable(bench_device_player ${CMAKE_CURRENT_LIST_DIR}/DevicePlayer.cpp)
target_link_libraries(bench_device_player PRIVATE brisola_platform)
add_executable(bench_bare_sdl_player ${CMAKE_CURRENT_LIST_DIR}/BareSdlPlayer.cpp)
target_link_libraries(bench_bare_sdl_player PRIVATE PkgConfig::SDL2 PkgConfig::SNDFILE)
set_target_properties(bench_device_player bench_bare_sdl_player PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/helpers)
add_dependencies(mci_playback_bench bench_device_player bench_bare_sdl_player)
add_dependencies(benchmarks mci_playback_bench)

# Before and after through a private PulseAudio daemon: dropouts under load,
# start and stop at the sink, the idle player's CPU and wake-ups.
add_executable(mci_sink_bench
  ${CMAKE_CURRENT_LIST_DIR}/BenchWavFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorPlays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SinkBench.cpp
  ${PROJECT_SOURCE_DIR}/tests/mci/PulseServer.cpp)
target_link_libraries(mci_sink_bench PRIVATE brisola_platform brisola_benchsupport PkgConfig::SNDFILE)
add_dependencies(mci_sink_bench bench_device_player)
add_dependencies(benchmarks mci_sink_bench)

# Each sound server a desktop runs (PulseAudio, PipeWire), as the program
# plays on it: dropouts under load, start and stop, rewinds per play start,
# the UI thread's longest wait on a stopped server. Run on two builds to
# compare.
add_executable(mci_server_bench
  ${CMAKE_CURRENT_LIST_DIR}/BenchWavFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorPlays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerBench.cpp
  ${PROJECT_SOURCE_DIR}/tests/mci/PulseServer.cpp)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
target_link_libraries(mci_server_bench PRIVATE brisola_platform brisola_benchsupport PkgConfig::SNDFILE
  PkgConfig::PULSE_SIMPLE)
add_dependencies(mci_server_bench bench_device_player)
add_dependencies(benchmarks mci_server_bench)
