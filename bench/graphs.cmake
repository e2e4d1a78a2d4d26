# The graph calculations at N = 100. The Boost Graph Library is the yardstick
# for the spanning tree only; it is never linked into the program.
find_package(Boost REQUIRED COMPONENTS headers)
korvala_benchmark(bench_graphs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_graphs.cpp
    LIBS korvala_graphs_core Boost::headers)
