# Compiler faults our code is known to meet, each checked by running a small program at the
# optimisation levels we build with, and switched off only where the compiler has it.
#
# A call that may throw, assigned into an optional declared before a try block: GCC 12's tree
# dead-store elimination drops the optional's initialising store, so after the exception the caller
# reads an engaged optional with a stale value (a missing file "has" a checksum). Every step runner
# of ours has this shape, so the pass goes, for the whole build.
include(CheckCXXSourceRuns)
set(_kst_fault_checks ${CMAKE_CURRENT_LIST_DIR}/checks)

function(kestrune_check_compiler_faults)
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  file(READ ${_kst_fault_checks}/throwing_return_slot.cpp _kst_source)
  set(CMAKE_REQUIRED_QUIET ON)
  set(_kst_faulty OFF)
  foreach(_kst_level IN ITEMS -O2 -O3)
    string(REPLACE "-" "" _kst_name "KESTRUNE_KEEPS_STORE_BEFORE_THROWING_CALL${_kst_level}")
    set(CMAKE_REQUIRED_FLAGS "${_kst_level}")
    check_cxx_source_runs("${_kst_source}" ${_kst_name})
    if(NOT ${_kst_name})
      set(_kst_faulty ON)
    endif()
  endforeach()
  if(_kst_faulty)
    message(STATUS "Compiler drops stores before throwing calls: building with -fno-tree-dse")
    add_compile_options(-fno-tree-dse)
  endif()
endfunction()

# GCC 12 at -O3 warns that libstdc++'s own string concatenation may overlap (-Wrestrict) where it
# cannot: a known false alarm of that release, which would bury real warnings of ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
