# Lists the tests of one test executable and writes the ctest entries for them (run after each
# link of the executable; its CTestTestfile includes the file written here).
#
#   cmake -D EXE=<executable> -D OUT=<file.cmake> -D WORKDIR=<dir> -D MODE=suite|test
#         [-D COST=<per test>] -P DiscoverTests.cmake
#
# MODE=suite: one entry per gtest suite, named after the suite and running it whole in one process
# (`--gtest_filter=Suite.*`), so `ctest -R Suite` picks it. A sanitizer process spends a few tenths
# of a second loading before its first test runs: once per suite instead of once per test.
# MODE=test: one entry per test, named Suite.Name, each in a process of its own (the end-to-end
# tests, which start programs and servers of their own).
# Each entry's COST is its number of tests times COST, so a fresh build directory (no timings of
# an earlier run) still starts the long entries first. Each entry carries its executable's name
# as a label: `ctest -L location_tests` runs one folder's tests.

cmake_minimum_required(VERSION 3.25)

if(NOT EXE OR NOT OUT OR NOT WORKDIR OR NOT MODE)
  message(FATAL_ERROR "DiscoverTests.cmake needs EXE, OUT, WORKDIR and MODE")
endif()
if(NOT COST)
  set(COST 1)
endif()
get_filename_component(label "${EXE}" NAME)

execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_err
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${result}):\n${listing}\n${listing_err}")
endif()

# gtest's listing: a suite line "Suite." (or "Prefix/Suite." or "Suite/0.", then "  # TypeParam = ..."),
# then one indented line per test ("  Name" or "  Name/0  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
    set(tests_${suite})
  elseif(suite AND line MATCHES "^  ([^ #]+)")
    math(EXPR count_${suite} "${count_${suite}} + 1")
    list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${EXE} lists no tests")
endif()

# Bracket arguments keep the names as they stand in the ctest file.
set(script "")
macro(add_entry name filter tests)
  math(EXPR cost "${tests} * ${COST}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] COST ${cost}"
    " LABELS [==[${label}]==]")
  if(MODE STREQUAL "test")
    # One test alone: gtest's skip message marks the entry skipped, as ctest's own would.
    string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  string(APPEND script ")\n")
endmacro()

foreach(suite IN LISTS suites)
  if(MODE STREQUAL "suite")
    add_entry("${suite}" "${suite}.*" ${count_${suite}})
  else()
    foreach(test IN LISTS tests_${suite})
      add_entry("${suite}.${test}" "${suite}.${test}" 1)
    endforeach()
  endif()
endforeach()

file(WRITE "${OUT}.new" "${script}")
file(RENAME "${OUT}.new" "${OUT}")
