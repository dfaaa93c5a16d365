# One library per component folder, and one test executable per component.
#
#   orvix_component(NAME core LINK <libs...> [DIR d] [EXCLUDE_DIRS sub...]
#                   [TESTING_LINK <libs...>])
#     builds every .cpp below the folder (or DIR) except tests/, benchmarks/, fuzz/, testdata/,
#     testing/ and the excluded sub-folders into the static library `NAME` (an INTERFACE library
#     while the folder holds no source yet). The sources of its testing/ folders, the fakes and
#     helpers that this component's tests share with its users' tests, go into `NAME_testing`,
#     which links `NAME` and TESTING_LINK: only tests and benchmarks link it, so the program
#     never carries them.
#   orvix_component_tests(NAME core_tests LINK <libs...> [ENVIRONMENT k=v ...])
#     builds tests/*.cpp into one GoogleTest executable discovered by CTest.
#   orvix_component_benchmarks(NAME core_bench LINK <libs...>)
#     builds benchmarks/*.cpp into one Google Benchmark executable (not run by CTest).

function(orvix_component)
  cmake_parse_arguments(ARG "" "NAME;DIR" "LINK;SOURCES;EXCLUDE_DIRS;TESTING_LINK" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # Paths are matched below the component's folder, whatever folders the checkout sits in.
  file(GLOB_RECURSE found RELATIVE ${ARG_DIR} CONFIGURE_DEPENDS
       ${ARG_DIR}/*.cpp ${ARG_DIR}/*.cc)
  list(FILTER found EXCLUDE REGEX "(^|/)(tests|benchmarks|fuzz|testdata)/")
  foreach(dir ${ARG_EXCLUDE_DIRS})
    list(FILTER found EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(srcs "")
  set(testing_srcs "")
  foreach(src ${found})
    if(src MATCHES "(^|/)testing/")
      list(APPEND testing_srcs ${ARG_DIR}/${src})
    else()
      list(APPEND srcs ${ARG_DIR}/${src})
    endif()
  endforeach()
  list(APPEND srcs ${ARG_SOURCES})
  if(srcs)
    add_library(${ARG_NAME} STATIC ${srcs})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LINK})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_LINK})
  endif()
  if(testing_srcs)
    add_library(${ARG_NAME}_testing STATIC ${testing_srcs})
    target_link_libraries(${ARG_NAME}_testing PUBLIC ${ARG_NAME} ${ARG_TESTING_LINK})
  endif()
endfunction()

function(orvix_component_tests)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "LINK;ENVIRONMENT;SOURCES" ${ARGN})
  if(NOT ORVIX_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cc)
  list(APPEND srcs ${ARG_SOURCES})
  if(NOT srcs)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${ARG_NAME} ${srcs})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LINK} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE
    ORVIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # gtest_discover_tests loses all but the first entry of a list-valued ENVIRONMENT property, so
  # the environment is given by running each test (and the discovery) under `cmake -E env`.
  if(ARG_ENVIRONMENT)
    set_property(TARGET ${ARG_NAME} PROPERTY CROSSCOMPILING_EMULATOR
                 ${CMAKE_COMMAND} -E env ${ARG_ENVIRONMENT})
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

function(orvix_component_benchmarks)
  cmake_parse_arguments(ARG "" "NAME" "LINK" ${ARGN})
  if(NOT ORVIX_BUILD_BENCHMARKS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${ARG_NAME} ${srcs})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LINK} benchmark::benchmark benchmark::benchmark_main)
  # Benchmarks that run a peer program find it in the source tree.
  target_compile_definitions(${ARG_NAME} PRIVATE ORVIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# A fuzz target of the component:
#
#   orvix_fuzz_target(NAME store_reader_fuzz TARGET fuzz/store_reader_fuzz.cpp
#                     SEEDS fuzz/store_reader_seeds.cpp LINK orvix_core)
#
# With clang it is a libFuzzer binary. With g++ (no coverage build for libFuzzer) it is linked
# with our mutation driver and the target's seeds, and CTest runs a short batch of mutations.
function(orvix_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME;TARGET;SEEDS" "LINK" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${ARG_NAME} ${ARG_TARGET})
    target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${ARG_NAME} ${ARG_TARGET} ${ARG_SEEDS}
                   ${PROJECT_SOURCE_DIR}/cmake/fuzz/mutation_driver.cpp)
    if(ORVIX_BUILD_TESTS)
      add_test(NAME ${ARG_NAME}_mutations COMMAND ${ARG_NAME} --mutate 20000)
    endif()
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LINK})
endfunction()
