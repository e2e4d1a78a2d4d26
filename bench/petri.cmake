# The firing rule alone: sweeps of the model without any display.
korvala_benchmark(bench_firing SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_firing.cpp
                  LIBS korvala_petri_core)
