# Runs a desktop file validator on one file and fails on any error or warning
# it reports. A machine without the tool skips the test (the test's
# SKIP_REGULAR_EXPRESSION matches "SKIPPED:").
#   cmake -DTOOL=<program> -DPACKAGE=<Debian package> [-DTOOL_ARGS="<options>"]
#         -DFILE=<file> [-DFAIL_PATTERN=<regex>] -P run_validator.cmake

find_program(tool_path ${TOOL})
if(NOT tool_path)
  message("SKIPPED: ${TOOL} is not installed (Debian package ${PACKAGE})")
  return()
endif()
separate_arguments(options UNIX_COMMAND "${TOOL_ARGS}")
execute_process(COMMAND ${tool_path} ${options} ${FILE} RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed with status ${status}")
endif()
if(FAIL_PATTERN AND output MATCHES "${FAIL_PATTERN}")
  message(FATAL_ERROR "${TOOL} reported: ${CMAKE_MATCH_0}")
endif()
