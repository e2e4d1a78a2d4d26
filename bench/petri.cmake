# The firing rule alone: sweeps of the model without any display.
korvala_benchmark(bench_firing SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_firing.cpp
                  LIBS korvala_petri_core)
# The reachability graph against a plain breadth-first search.
korvala_benchmark(bench_analysis SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_analysis.cpp
                  LIBS korvala_petri_core korvala_pnml_core)
