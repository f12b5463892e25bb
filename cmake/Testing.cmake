include(GoogleTest)

# tsv_add_test_suite(NAME SOURCES a.cpp ... LIBS lib ...)
# One executable per suite; every test runs in its own process with a time limit.
function(tsv_add_test_suite name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tsv_test_main ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TSV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TSV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TSV_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
