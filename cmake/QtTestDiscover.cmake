# Run at build time after a Qt Test executable is linked: asks it for its test
# functions (-functions) and writes one ctest entry per function, so a failure
# names the function that failed, as gtest_discover_tests does for GoogleTest.
#   -DEXE=<executable> -DNAME=<test target> -DOUT=<file to write>
#   -DTIMEOUT=<seconds> -DENV=<NAME=value|NAME=value...>
string(REPLACE "|" ";" environment "${ENV}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${EXE} -functions
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: listing its test functions failed (${rc}):\n${listing}${errors}")
endif()
string(REPLACE ";" "\\;" environment_text "${environment}")
set(script "")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
if(functions STREQUAL "")
  message(FATAL_ERROR "${NAME}: no test functions listed:\n${listing}${errors}")
endif()
foreach(entry IN LISTS functions)
  string(REPLACE "()" "" function "${entry}")
  set(test "${NAME}.${function}")
  string(APPEND script "add_test([==[${test}]==] [==[${EXE}]==] [==[${function}]==])\n")
  string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT ${TIMEOUT} "
                       "ENVIRONMENT [==[${environment}]==])\n")
endforeach()
file(WRITE "${OUT}" "${script}")
