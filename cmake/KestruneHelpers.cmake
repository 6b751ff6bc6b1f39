# kestrune_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program per folder; each test runs in a private KESTRUNE_HOME so that no test
# touches the user's configuration.
function(kestrune_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KESTRUNE_HOME=${CMAKE_BINARY_DIR}/test-home/${name}")
endfunction()

# kestrune_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(kestrune_add_benchmark name)
  if(NOT KESTRUNE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# kestrune_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>): libFuzzer, clang only, on demand.
function(kestrune_add_fuzzer name)
  if(NOT KESTRUNE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
