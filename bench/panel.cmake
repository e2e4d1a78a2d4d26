# The continuous run on the real main window (Qt; XTest under X11 when found).
find_package(X11 COMPONENTS Xtst)
korvala_benchmark(bench_continuous_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_continuous_run.cpp
                  LIBS korvala_app)
if(X11_FOUND AND X11_Xtst_FOUND)
  target_compile_definitions(bench_continuous_run PRIVATE KORVALA_HAVE_XTEST)
  target_link_libraries(bench_continuous_run PRIVATE X11::X11 X11::Xtst)
endif()
