add_executable(bench_copy ${CMAKE_CURRENT_LIST_DIR}/CopyBench.cpp)
target_link_libraries(bench_copy PRIVATE brisola_sample brisola_testsupport)
add_dependencies(benchmarks bench_copy)
