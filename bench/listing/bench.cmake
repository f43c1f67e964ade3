# bench_listing runs the helper programs below as whole processes; they sit
# in bench/tools so that bench/run-all does not run them on their own.
add_executable(list_dir ${CMAKE_CURRENT_LIST_DIR}/ListDir.cpp ${CMAKE_CURRENT_LIST_DIR}/XWait.cpp)
target_link_libraries(list_dir PRIVATE brisola_browser brisola_platform ${FLTK_LIB} ${X11_LIBRARIES})
set_target_properties(list_dir PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tools)

add_executable(hello_fltk ${CMAKE_CURRENT_LIST_DIR}/HelloFltk.cpp)
target_link_libraries(hello_fltk PRIVATE ${FLTK_LIB} ${X11_LIBRARIES})
set_target_properties(hello_fltk PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tools)

add_executable(bench_listing ${CMAKE_CURRENT_LIST_DIR}/ListingBench.cpp)
target_link_libraries(bench_listing PRIVATE brisola_benchsupport)
add_dependencies(bench_listing list_dir)

add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
target_link_libraries(bench_startup PRIVATE brisola_benchsupport ${X11_LIBRARIES})
add_dependencies(bench_startup hello_fltk brisola)

add_dependencies(benchmarks bench_listing bench_startup)
