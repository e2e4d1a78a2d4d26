# The two graph calculations over small matrices of any values. fuzz_kruskal
# also runs the step-by-step calculation of the tests and requires the same
# lines and edge states.
korvala_fuzzer(fuzz_medians
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_medians.cpp
    LIBS korvala_graphs_core
    ARGS -max_len=1024)
korvala_fuzzer(fuzz_kruskal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kruskal.cpp
    LIBS korvala_graphs_core
    ARGS -max_len=1024)

# The CSV matrix files of the graph window.
korvala_fuzzer(fuzz_matrix_csv
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_matrix_csv.cpp
    LIBS korvala_graphs_core
    ARGS -max_len=2048)
