# The description reader and the model built from what it reads. Low memory
# limits: no text of 512 bytes may make the reader allocate more than a little.
korvala_fuzzer(fuzz_reader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_reader.cpp
    LIBS korvala_petri_core
    ARGS -max_len=512 -rss_limit_mb=256 -malloc_limit_mb=64)

# The PNML reader: every file it accepts reads back and round-trips.
korvala_fuzzer(fuzz_pnml
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pnml.cpp
    LIBS korvala_pnml_core
    ARGS -max_len=4096 -rss_limit_mb=512 -dict=${CMAKE_CURRENT_LIST_DIR}/pnml.dict)

# The analyses of random small nets against the plain explorer of the tests.
korvala_fuzzer(fuzz_analysis
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_analysis.cpp
    LIBS korvala_petri_core
    ARGS -max_len=128 -rss_limit_mb=1024)

# The shortest description against every text the reader accepts.
korvala_fuzzer(fuzz_description_writer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_description_writer.cpp
    LIBS korvala_petri_core
    ARGS -max_len=512 -rss_limit_mb=512 -dict=${CMAKE_CURRENT_LIST_DIR}/description.dict)

# The trace reader ("Воспроизвести…"): what reads replays, and its saved
# history replays to the same state.
korvala_fuzzer(fuzz_trace
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_trace.cpp
    LIBS korvala_petri_core
    ARGS -max_len=2048 -rss_limit_mb=512)

# The conditions of "Найти разметку" and korvala-batch query, and the
# contest's property files.
korvala_fuzzer(fuzz_query
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_query.cpp
    LIBS korvala_query_core
    ARGS -max_len=512 -rss_limit_mb=512 -dict=${CMAKE_CURRENT_LIST_DIR}/query.dict)
korvala_fuzzer(fuzz_mcc_properties
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mcc_properties.cpp
    LIBS korvala_query_core
    ARGS -max_len=4096 -rss_limit_mb=512 -dict=${CMAKE_CURRENT_LIST_DIR}/mcc.dict)
