# The description reader and the model built from what it reads. Low memory
# limits: no text of 512 bytes may make the reader allocate more than a little.
korvala_fuzzer(fuzz_reader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_reader.cpp
    LIBS korvala_petri_core
    ARGS -max_len=512 -rss_limit_mb=256 -malloc_limit_mb=64)
# The analyses of random small nets against the plain explorer of the tests.
korvala_fuzzer(fuzz_analysis
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_analysis.cpp
    LIBS korvala_petri_core
    ARGS -max_len=128 -rss_limit_mb=1024)
