# Lists the tests of one GoogleTest program as CTest would before running it: runs the
# discovery of its <program>[1]_include.cmake, which writes the program's test file, and
# leaves out what only CTest can do with that file (adding the tests).
# Usage: cmake -DINCLUDE_FILE=<program>[1]_include.cmake -P cmake/list-gtests.cmake
set(CMAKE_SCRIPT_MODE_FILE "")  # the discovery module runs itself in script mode otherwise
function(add_test)
endfunction()
function(set_tests_properties)
endfunction()
include("${INCLUDE_FILE}")
