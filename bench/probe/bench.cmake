# The header probe against a bare open/pread/close loop, and a selection
# change (probe and dropping the old sample on the waveaudio device) against
# the bare probe.
add_executable(probe_bench ${CMAKE_CURRENT_LIST_DIR}/ProbeBench.cpp)
target_link_libraries(probe_bench PRIVATE brisola_sample brisola_platform brisola_benchsupport)
add_dependencies(benchmarks probe_bench)
