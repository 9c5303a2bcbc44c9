# Test registration with ctest.
#
# A test process under the sanitizers spends a quarter to two seconds of CPU
# before and after its tests (loading and relocating a large program, Qt's
# platform, the window suite's own session bus, the leak check at exit),
# more than most tests take themselves. With KESTREL_TEST_BATCHES, ctest
# runs each suite program once per batch of tests instead of once per test:
# the tests of one GoogleTest suite, a long suite split into several batches
# of about KESTREL_TEST_BATCH_SECONDS of CPU each, a long test alone, a few
# small suites that follow each other together. The batches are named
# "<program>/<Suite>" ("<program>/<Suite>#2" for a suite's second batch,
# "<program>/<SuiteA>+<SuiteB>" for small ones together), so
# `ctest -R Suite` still finds a suite's tests. Without it each test is a
# ctest entry of its own, which suits running one test while working on it.
#
# The costs (CPU milliseconds of one test in a running suite program, from
# tests/test_costs.txt, written by tests/tools/test_costs.py) make the
# batches and their ctest COST: a fresh build starts the longest batches
# first. A test missing from the list counts as
# KESTREL_TEST_DEFAULT_MS.
option(KESTREL_TEST_BATCHES "Run each suite's tests in batches, one process per batch" OFF)
set(KESTREL_TEST_BATCH_SECONDS 10 CACHE STRING "CPU seconds a batch of tests aims at")
set(KESTREL_TEST_DEFAULT_MS 400 CACHE STRING "Cost in milliseconds of a test missing from the costs list")
set(KESTREL_TEST_COSTS "${CMAKE_SOURCE_DIR}/tests/test_costs.txt" CACHE FILEPATH
  "Costs of the tests (milliseconds, full name), one a line")
set(_kestrel_test_batches_lister "${CMAKE_CURRENT_LIST_DIR}/KestrelTestBatchesList.cmake")

# kestrel_batch_tests(target WORKING_DIRECTORY dir): registers the tests of
# the suite program `target` in batches. The program lists its tests when
# ctest starts after it was rebuilt, as gtest_discover_tests does.
function(kestrel_batch_tests target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "" ${ARGN})
  string(REGEX REPLACE "^kestrel_(.*)_tests$" "\\1" prefix "${target}")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
set(tests_file [==[${tests_file}]==])
set(costs [==[${KESTREL_TEST_COSTS}]==])
set(lister [==[${_kestrel_test_batches_lister}]==])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"\${tests_file}\" OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${exe}\"
     OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\"
     OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${lister}\"
     OR (EXISTS \"\${costs}\" AND NOT \"\${tests_file}\" IS_NEWER_THAN \"\${costs}\"))
    include(\"\${lister}\")
    kestrel_write_test_batches(
      EXECUTABLE \"\${exe}\"
      WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]
      PREFIX [==[${prefix}]==]
      LABEL [==[${target}]==]
      COSTS \"\${costs}\"
      BUDGET_MS ${KESTREL_TEST_BATCH_SECONDS}000
      DEFAULT_MS ${KESTREL_TEST_DEFAULT_MS}
      OUTPUT \"\${tests_file}\")
  endif()
  include(\"\${tests_file}\")
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
