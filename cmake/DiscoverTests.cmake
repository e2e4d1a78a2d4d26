# Run at build time after a test executable is linked: asks it for its cases
# and writes one ctest entry per case, so a failure names the case that failed.
#   -DKIND=gtest|qtest -DEXE=<executable> -DNAME=<test target> -DOUT=<file to write>
#   -DTIMEOUT=<seconds> -DENV=<NAME=value|NAME=value...>
# GoogleTest cases are Suite.Case (run with --gtest_filter); Qt Test cases are
# the test functions (run by name, every data row of the function).
string(REPLACE "|" ";" environment "${ENV}")
if(KIND STREQUAL "gtest")
  set(list_flag --gtest_list_tests)
else()
  set(list_flag -functions)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${EXE} ${list_flag}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: listing its cases failed (${rc}):\n${listing}${errors}")
endif()

set(cases "")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(KIND STREQUAL "gtest")
    # "Suite." at the left, then "  Case" lines; "  # GetParam() = ..." comments follow.
    string(REGEX REPLACE "  *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND cases "${suite}${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    list(APPEND cases "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(cases STREQUAL "")
  message(FATAL_ERROR "${NAME}: no cases listed:\n${listing}${errors}")
endif()

set(script "")
foreach(case IN LISTS cases)
  set(test "${NAME}.${case}")
  if(KIND STREQUAL "gtest")
    set(arguments "[==[--gtest_filter=${case}]==]")
    # A filter that matches nothing passes silently: that is a failure here.
    set(outcome "FAIL_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests]==] "
                "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  else()
    set(arguments "[==[${case}]==]")
    set(outcome "")
  endif()
  string(APPEND script "add_test([==[${test}]==] [==[${EXE}]==] ${arguments})\n"
                       "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT ${TIMEOUT} "
                       "ENVIRONMENT [==[${environment}]==] ${outcome})\n")
endforeach()
file(WRITE "${OUT}" "${script}")
