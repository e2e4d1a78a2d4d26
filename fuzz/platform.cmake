# The platform's integer readings, its code page and UTF-8, on any bytes, against
# models written apart from them (tests/support).
korvala_fuzzer(fuzz_strict_int
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_strict_int.cpp
    LIBS korvala_platform_core
    ARGS -max_len=64)
korvala_fuzzer(fuzz_lenient_int
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_lenient_int.cpp
    LIBS korvala_platform_core
    ARGS -max_len=64)
korvala_fuzzer(fuzz_win1251
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_win1251.cpp
    LIBS korvala_platform_core
    ARGS -max_len=1024)
korvala_fuzzer(fuzz_utf8
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_utf8.cpp
    LIBS korvala_platform_core
    ARGS -max_len=64)
foreach(target fuzz_strict_int fuzz_lenient_int fuzz_win1251 fuzz_utf8)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endforeach()
