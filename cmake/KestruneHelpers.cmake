# kestrune_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program per folder; each test runs in a KESTRUNE_HOME of its own (under the
# program's), so that no test touches the user's configuration or reads another test's settings.
function(kestrune_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrune::testhome GTest::gtest GTest::gmock GTest::gtest_main)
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

# kestrune_install_with_libraries(<target>...): installs the project's shared libraries that the
# targets link, directly or through other libraries, each once, into the project's own library
# folder (KESTRUNE_INSTALL_PRIVATE_LIBDIR), where each finds the others through its run path.
# Runs once every folder is configured, so libraries defined later are found too.
function(kestrune_install_with_libraries)
  # A deferred call's arguments are read when it runs: the targets' names go in as literals.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kestrune_install_libraries [[${ARGN}]])")
endfunction()

function(_kestrune_collect_libraries target out)
  set(found ${${out}})
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  if(target IN_LIST found)
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    list(APPEND found ${target})
  endif()
  set(links)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${target} ${property})
    if(value)
      list(APPEND links ${value})
    endif()
  endforeach()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(TARGET ${link})
      _kestrune_collect_libraries(${link} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_kestrune_install_libraries targets)
  set(libraries)
  foreach(target IN LISTS targets)
    _kestrune_collect_libraries(${target} libraries)
  endforeach()
  if(libraries)
    set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${libraries} LIBRARY DESTINATION ${KESTRUNE_INSTALL_PRIVATE_LIBDIR})
  endif()
endfunction()

# kestrune_ship(<file> ...): files the build puts into the shipped files folder (share/kestrune of
# the build's output folder), by their paths below it. Their list, written there as ".shipped-files"
# by kestrune_write_shipped_list(), says which files the client copies into its data folder: only
# those, whatever else stands beside them (the client's own folder may be that folder).
function(kestrune_ship)
  set_property(GLOBAL APPEND PROPERTY KESTRUNE_SHIPPED_FILES ${ARGN})
endfunction()

function(kestrune_write_shipped_list)
  get_property(files GLOBAL PROPERTY KESTRUNE_SHIPPED_FILES)
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  list(JOIN files "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/share/kestrune/.shipped-files CONTENT "${text}\n")
endfunction()

# kestrune_add_artwork(<target> <comment>): paints the pictures that artwork/artwork.txt of the
# calling folder lists ("<output> <template> ..." per line) with the kit's painter into the shipped
# files folder, share/kestrune of the build's output folder, as the target (part of ALL).
function(kestrune_add_artwork target comment)
  set(share ${CMAKE_BINARY_DIR}/share/kestrune)
  set(manifest ${CMAKE_CURRENT_SOURCE_DIR}/artwork/artwork.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  file(STRINGS ${manifest} lines REGEX "^[^#].*")
  set(outputs)
  set(sources)
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "[^ ]+" fields "${line}")
    list(GET fields 0 output)
    list(GET fields 1 template)
    list(APPEND outputs ${share}/${output})
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/artwork/${template})
    kestrune_ship(${output})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND kestrune-artwork ${CMAKE_CURRENT_SOURCE_DIR}/artwork ${manifest} ${share}
    DEPENDS kestrune-artwork ${manifest} ${sources}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# In CI (KESTRUNE_NO_SKIP=1 in the environment) a skip is a failure, and so is a test program that
# would quietly not be built: the virtual X server and the web engine must be there.
if("$ENV{KESTRUNE_NO_SKIP}" STREQUAL "1")
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN)
    message(FATAL_ERROR "KESTRUNE_NO_SKIP=1: xvfb-run is missing, and the tests on a virtual X server need it")
  endif()
  find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets WebChannel)
endif()
