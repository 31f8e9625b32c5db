# Benchmark of the desktop program: opening a large catalog until it is painted.
add_executable(bench_gui_open ${PROJECT_SOURCE_DIR}/bench/bench_gui_open.cpp)
target_link_libraries(bench_gui_open PRIVATE velmora_gui)
