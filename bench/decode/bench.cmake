# Played length of every encoding made here against the reference decode,
# before (libsndfile alone) and after (the device); and the first open of a
# file that loads FFmpeg. Needs sox and the ffmpeg tool; says so without.
add_executable(decode_length_bench ${CMAKE_CURRENT_LIST_DIR}/DecodeLengthBench.cpp)
target_link_libraries(decode_length_bench PRIVATE brisola_platform brisola_benchsupport brisola_encodedtones PkgConfig::SNDFILE)
add_dependencies(benchmarks decode_length_bench)
