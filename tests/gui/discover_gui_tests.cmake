# Writes CTEST_FILE with one CTest entry per test class that TEST_EXECUTABLE lists.
execute_process(COMMAND ${TEST_EXECUTABLE} --list-classes
  OUTPUT_VARIABLE classes RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --list-classes failed: ${result}")
endif()
string(REPLACE "\n" ";" classes "${classes}")
set(content "")
foreach(class IN LISTS classes)
  if(class STREQUAL "")
    continue()
  endif()
  string(APPEND content "add_test([=[gui.${class}]=] [==[${TEST_EXECUTABLE}]==] [=[${class}]=])\n")
  string(APPEND content "set_tests_properties([=[gui.${class}]=] PROPERTIES TIMEOUT 120 ENVIRONMENT "
         "[==[QT_QPA_PLATFORM=offscreen;TARROW_SOURCE_DIR=${SOURCE_DIR};TARROW_BINARY_DIR=${BINARY_DIR}]==])\n")
endforeach()
file(WRITE ${CTEST_FILE} "${content}")
