# Helpers shared by the layer folders, the tests and the tools.

set(TOLVANE_LAYER_OBJECTS "")

# tolvane_layer(NAME FOLDER): an object library of every .cpp below FOLDER,
# with the per-OS files filtered by name.
function(tolvane_layer name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c")
  set(kept "")
  foreach(f IN LISTS sources)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/${folder}" "${f}")
    if(rel MATCHES "(^|/)entry/")
      continue()  # the library entry builds in its own target
    endif()
    if(rel MATCHES "(_win32\\.c(pp)?$|(^|/)win32/)")
      if(NOT TOLVANE_WINDOWS)
        continue()
      endif()
      # Windows code for one processor: *_x86_win32.cpp (32-bit), *_x64_win32.cpp (64-bit).
      if(rel MATCHES "_x86_win32\\.cpp$" AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
        continue()
      endif()
      if(rel MATCHES "_x64_win32\\.cpp$" AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
        continue()
      endif()
    elseif(rel MATCHES "(_posix\\.c(pp)?$|_x11\\.c(pp)?$|(^|/)x11/)")
      if(TOLVANE_WINDOWS)
        continue()
      endif()
    endif()
    if(TOLVANE_WINDOWS AND rel MATCHES "_sse\\.cpp$")
      set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "-msse")
    endif()
    if(rel MATCHES "_avx\\.cpp$")
      if(TOLVANE_WINDOWS AND CMAKE_SIZEOF_VOID_P EQUAL 8)
        # 64-bit Windows frames are only 16-byte aligned (the unwind tables
        # cannot describe a realigned frame), yet GCC spills 32-byte vectors
        # there with aligned moves: the assembler makes them unaligned ones.
        set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "-mavx;-Wa,-muse-unaligned-vector-move")
      else()
        set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "-mavx")
      endif()
    endif()
    if(rel MATCHES "^VoiceLanes_(sse|avx)\\.cpp$")
      # The lanes' kernels are templates over every run layout, inlined into
      # a few very large functions. GCC's variable tracking for their debug
      # information takes minutes on them (seconds without it), and the
      # sanitizers' instrumentation of them takes more than ten minutes and
      # gigabytes: these two units are built without either. Their arithmetic
      # is checked against the one-voice reference by the lanes tests.
      set(lane_options "$<$<CXX_COMPILER_ID:GNU>:-fno-var-tracking>")
      if(TOLVANE_SANITIZE OR TOLVANE_FUZZ OR TOLVANE_TSAN)
        list(APPEND lane_options "-fno-sanitize=all")
      endif()
      set_property(SOURCE ${f} APPEND PROPERTY COMPILE_OPTIONS ${lane_options})
    endif()
    list(APPEND kept ${f})
  endforeach()
  if(NOT kept)
    message(FATAL_ERROR "layer ${name} has no sources")
  endif()
  add_library(tolvane_${name}_obj OBJECT ${kept})
  target_include_directories(tolvane_${name}_obj PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  set(TOLVANE_LAYER_OBJECTS ${TOLVANE_LAYER_OBJECTS} $<TARGET_OBJECTS:tolvane_${name}_obj> PARENT_SCOPE)
endfunction()

# tolvane_add_test(NAME FOLDER): one GoogleTest program of every .cpp in
# tests/FOLDER, registered with CTest (under Wine in the Windows build).
function(tolvane_add_test name folder)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # GoogleTest's header is half the compile time of a test file: precompiled
  # once, for the first test program, and reused by the others. A program
  # built with other flags (OWN_PCH: one that links the player's audio
  # libraries, which define _REENTRANT) precompiles its own.
  get_property(pch_owner GLOBAL PROPERTY TOLVANE_TEST_PCH_OWNER)
  if("OWN_PCH" IN_LIST ARGN)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  elseif(pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
    set_property(GLOBAL PROPERTY TOLVANE_TEST_PCH_OWNER ${name})
  endif()
  target_link_libraries(${name} PRIVATE tolvane_core tolvane_testsupport tolvane_testmain)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${STB_INCLUDE_DIR})
  target_compile_definitions(${name} PRIVATE
      TOLVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TOLVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# tolvane_strip(TARGET): after each link, the debug information of TARGET goes
# to <build>/debug/<file>.debug (for crash analysis: gdb and addr2line find it
# through the debug link, e.g. with "set debug-file-directory <build>/debug"),
# and the file in out/ keeps only what runs. Sanitizer and fuzz builds keep
# everything, for their reports.
function(tolvane_strip target)
  if(NOT TOLVANE_STRIP OR TOLVANE_SANITIZE OR TOLVANE_FUZZ OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  set(debug_file ${CMAKE_BINARY_DIR}/debug/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debug
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
      COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
      COMMENT "Stripping ${target} (debug information in debug/)"
      VERBATIM)
endfunction()
