# Graphviz layout of the largest nets the reader accepts, and of 100-vertex graphs.
korvala_benchmark(bench_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_layout.cpp
                  LIBS korvala_petri_scheme korvala_graphs_scheme)
target_include_directories(bench_layout PRIVATE ${PROJECT_SOURCE_DIR}/tests)
