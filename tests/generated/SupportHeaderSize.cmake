# The support header alone, preprocessed with the generated folder as its only
# project include path: it must need no runtime header, and its size (which
# every shard of a module reads) must stay within LIMIT lines.
execute_process(
  COMMAND ${CXX} -std=c++20 -msse4.1 -E -x c++ ${HEADER} -I ${INCLUDE}
  OUTPUT_VARIABLE preprocessed
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the support header needs more than the generated folder:\n${errors}")
endif()
string(REGEX MATCHALL "\n" line_ends "${preprocessed}")
list(LENGTH line_ends lines)
message(STATUS "${HEADER}: ${lines} preprocessed lines")
if(lines GREATER LIMIT)
  message(FATAL_ERROR "the support header preprocesses to ${lines} lines, more than ${LIMIT}")
endif()
