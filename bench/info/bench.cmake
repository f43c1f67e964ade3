add_executable(bench_info ${CMAKE_CURRENT_LIST_DIR}/InfoBench.cpp)
target_link_libraries(bench_info PRIVATE brisola_app brisola_testsupport brisola_benchsupport ${FLTK_LIB})
add_dependencies(benchmarks bench_info)
