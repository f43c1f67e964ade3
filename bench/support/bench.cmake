# Shared by the benchmarks: whole-process runs, spreads, a private Xvfb.
add_library(brisola_benchsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/BenchProcess.cpp)
# tests/ for the tests' header-only helpers (support/WaitUntil.h, ...).
target_include_directories(brisola_benchsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tests)
