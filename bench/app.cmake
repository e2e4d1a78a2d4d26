# Start-up time (process start to the first paint of the main window) and
# peak resident memory of the program against a bare Qt window, both built here
# with the same flags. bench_startup starts each in turn and measures from
# outside; the two programs carry only the first-paint probe of FirstPaint.h.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(bench_startup_korvala ${CMAKE_CURRENT_LIST_DIR}/korvala_probe.cpp)
target_link_libraries(bench_startup_korvala PRIVATE korvala_app)
add_executable(bench_startup_bare ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bench_startup_bare PRIVATE Qt6::Widgets)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_compile_definitions(bench_startup PRIVATE
    KORVALA_PROBE="$<TARGET_FILE:bench_startup_korvala>"
    BARE_PROBE="$<TARGET_FILE:bench_startup_bare>")
add_dependencies(bench_startup bench_startup_korvala bench_startup_bare)
