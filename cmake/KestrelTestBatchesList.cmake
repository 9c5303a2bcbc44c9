# Run by ctest (see KestrelTestBatches.cmake): lists a suite program's tests
# and writes the ctest entries of its batches.

# The line a suite program prints when every test it ran was skipped
# (tests/testsupport_listener.cpp): ctest shows such a batch as skipped. A
# batch where some tests pass and others skip passes; one with a failure
# fails, whatever else it printed.
set(KESTREL_ALL_SKIPPED_LINE "Every test of this run was skipped")

# Appends a batch to `out` (in kestrel_write_test_batches).
macro(_kestrel_add_batch batch_name batch_filter batch_ms)
  math(EXPR index "${index} + 1")
  # ctest orders by COST where it has no times of its own yet: seconds,
  # with the program's start-up and exit.
  math(EXPR _whole "(${batch_ms} + 500) / 1000")
  math(EXPR _tenths "(${batch_ms} + 500) % 1000 / 100")
  string(APPEND out
    "add_test([==[${ARG_PREFIX}/${batch_name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${batch_filter}]==]"
    " [==[--gtest_output=json:${ARG_WORKING_DIRECTORY}/test-costs/${ARG_PREFIX}-${index}.json]==])\n"
    "set_tests_properties([==[${ARG_PREFIX}/${batch_name}]==] PROPERTIES WORKING_DIRECTORY"
    " [==[${ARG_WORKING_DIRECTORY}]==] SKIP_REGULAR_EXPRESSION [==[${KESTREL_ALL_SKIPPED_LINE}]==]"
    " COST ${_whole}.${_tenths} LABELS [==[${ARG_LABEL}]==])\n")
endmacro()

# Makes the small suites gathered so far one batch.
macro(_kestrel_flush_pack)
  if(pack_names)
    string(REPLACE ";" "+" _name "${pack_names}")
    string(REPLACE ";" ":" _filter "${pack_filter}")
    _kestrel_add_batch("${_name}" "${_filter}" "${pack_ms}")
  endif()
  set(pack_names "")
  set(pack_filter "")
  set(pack_ms 0)
endmacro()

function(kestrel_write_test_batches)
  cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIRECTORY;PREFIX;LABEL;COSTS;BUDGET_MS;DEFAULT_MS;OUTPUT" "" ${ARGN})
  execute_process(COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}" TIMEOUT 60
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARG_EXECUTABLE} could not list its tests (${result}):\n${listing}\n${errors}")
  endif()

  # Costs: "milliseconds Suite.Test" a line.
  if(EXISTS "${ARG_COSTS}")
    file(STRINGS "${ARG_COSTS}" cost_lines REGEX "^[0-9]+ ")
    foreach(line IN LISTS cost_lines)
      if(line MATCHES "^([0-9]+) (.+)$")
        set("cost_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()

  # The listing: "Suite." (a parameterized one "Instance/Suite." or
  # "Suite/0."), then its tests indented by two, each perhaps followed by
  # "  # GetParam() = ..." whose text may hold anything: it goes first.
  string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set("tests_${suite}" "")
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
      set(name "${CMAKE_MATCH_1}")
      # Disabled tests stay out, as in a run of the whole program.
      if(NOT name MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
        list(APPEND "tests_${suite}" "${name}")
      endif()
    endif()
  endforeach()

  set(out "")
  set(index 0)
  # A few whole small suites that follow each other share a batch
  # ("<program>/<SuiteA>+<SuiteB>"), up to this many.
  set(pack_most 6)
  set(pack_names "")
  set(pack_filter "")
  set(pack_ms 0)
  foreach(suite IN LISTS suites)
    set(tests "${tests_${suite}}")
    if(NOT tests)
      continue()
    endif()
    # Split the suite where a batch would outgrow the budget, in the order
    # of the listing; a test over the budget is a batch of its own.
    set(batches "")
    set(batch "")
    set(batch_ms 0)
    set(batch_costs "")
    foreach(name IN LISTS tests)
      set(ms "${cost_${suite}.${name}}")
      if(ms STREQUAL "")
        set(ms "${ARG_DEFAULT_MS}")
      endif()
      math(EXPR sum "${batch_ms} + ${ms}")
      if(batch AND sum GREATER ARG_BUDGET_MS)
        string(REPLACE ";" ":" batch "${batch}")
        list(APPEND batches "${batch}")
        list(APPEND batch_costs "${batch_ms}")
        set(batch "")
        set(sum "${ms}")
      endif()
      list(APPEND batch "${suite}.${name}")
      set(batch_ms "${sum}")
    endforeach()
    string(REPLACE ";" ":" batch "${batch}")
    list(APPEND batches "${batch}")
    list(APPEND batch_costs "${batch_ms}")

    list(LENGTH batches count)
    if(count EQUAL 1)
      # The whole suite: tests added to it later run without a new listing.
      math(EXPR sum "${pack_ms} + ${batch_ms}")
      list(LENGTH pack_names packed)
      if(packed AND (sum GREATER ARG_BUDGET_MS OR NOT packed LESS pack_most))
        _kestrel_flush_pack()
        set(sum "${batch_ms}")
      endif()
      list(APPEND pack_names "${suite}")
      list(APPEND pack_filter "${suite}.*")
      set(pack_ms "${sum}")
      continue()
    endif()
    _kestrel_flush_pack()
    set(part 0)
    foreach(filter ms IN ZIP_LISTS batches batch_costs)
      math(EXPR part "${part} + 1")
      _kestrel_add_batch("${suite}#${part}" "${filter}" "${ms}")
    endforeach()
  endforeach()
  _kestrel_flush_pack()
  file(WRITE "${ARG_OUTPUT}" "${out}")
endfunction()
