# An edit in "Схема сети" on the largest net against its full layout (Qt, offscreen).
korvala_benchmark(bench_editor SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_editor.cpp LIBS korvala_app)
