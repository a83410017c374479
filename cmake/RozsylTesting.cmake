include(GoogleTest)

set(ROZSYL_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "ROZSYL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
  "ROZSYL_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
  # Send journals of the tests stay in the build tree.
  "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state")

# rozsyl_gtest(name SOURCES ... DEPS ...): a GoogleTest executable whose tests
# CTest lists one by one.
function(rozsyl_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE rozsyl_options GTest::gtest GTest::gmock GTest::gtest_main ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  # The discovered tests get their properties through a generated script that
  # flattens every list, so an ENVIRONMENT list would keep only its first
  # entry. The environment goes through `env` as the tests' launcher instead,
  # which the script passes on word by word (discovery runs under it too).
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ${ROZSYL_TEST_ENV})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# rozsyl_qtest(name SOURCES ... DEPS ...): a Qt Test executable on the
# offscreen platform, one CTest entry.
function(rozsyl_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 180)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE rozsyl_options Qt6::Test ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ROZSYL_TEST_ENV}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
