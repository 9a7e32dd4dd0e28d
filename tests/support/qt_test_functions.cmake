# Run by CTest when it starts (korvane_qt_tests in tests/CMakeLists.txt):
# adds a test for each test function that the Qt Test program
# KORVANE_QT_PROGRAM lists, named KORVANE_QT_NAME.function and run through
# KORVANE_QT_LAUNCHER with KORVANE_QT_ENVIRONMENT; the listing needs no display. A program that cannot list
# its functions is run whole as KORVANE_QT_NAME, so that it fails as itself.
execute_process(
  COMMAND ${KORVANE_QT_CMAKE} -E env ${KORVANE_QT_ENVIRONMENT} QT_QPA_PLATFORM=offscreen
          ${KORVANE_QT_PROGRAM} -functions
  OUTPUT_VARIABLE listed
  RESULT_VARIABLE listing
  ERROR_QUIET
  TIMEOUT 60)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
if(NOT listing EQUAL 0 OR NOT functions)
  set(functions "")
  add_test(${KORVANE_QT_NAME} ${KORVANE_QT_LAUNCHER} ${KORVANE_QT_PROGRAM})
  set_tests_properties(${KORVANE_QT_NAME} PROPERTIES
    TIMEOUT ${KORVANE_QT_TIMEOUT} ENVIRONMENT "${KORVANE_QT_ENVIRONMENT}")
endif()
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  add_test(${KORVANE_QT_NAME}.${function} ${KORVANE_QT_LAUNCHER} ${KORVANE_QT_PROGRAM} ${function})
  set_tests_properties(${KORVANE_QT_NAME}.${function} PROPERTIES
    TIMEOUT ${KORVANE_QT_TIMEOUT} ENVIRONMENT "${KORVANE_QT_ENVIRONMENT}")
  # list(FIND), not IN_LIST: CTest reads this file under the old policies.
  list(FIND KORVANE_QT_ONE_AT_A_TIME ${function} one_at_a_time)
  if(one_at_a_time GREATER -1)
    set_tests_properties(${KORVANE_QT_NAME}.${function} PROPERTIES
      RESOURCE_LOCK ${KORVANE_QT_NAME}.one_at_a_time)
  endif()
endforeach()
