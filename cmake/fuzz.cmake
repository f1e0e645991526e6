# libFuzzer targets for the core: the drop-file reader, the settings file,
# the line editor and a whole request, each on the scripted platform and
# built with AddressSanitizer and UndefinedBehaviorSanitizer. Needs clang:
#
#   cmake --preset fuzz && cmake --build --preset fuzz
#
# gives build-fuzz/fuzz_dropfile, fuzz_settings, fuzz_line_editor and
# fuzz_request; tests/fuzz/README.md says how to run them.
#
# The targets fuzz the core that ships: the one core library, with the
# core's own flags, to which this build adds the fuzzer's coverage and the
# sanitizers' checks.

option(PARLIX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(PARLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PARLIX_FUZZ needs clang (the fuzz preset picks clang++); ${CMAKE_CXX_COMPILER_ID} has no libFuzzer")
  endif()
  set(PARLIX_FUZZ_CHECKS -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  include(${PROJECT_SOURCE_DIR}/cmake/scripted_platform.cmake)
  foreach(library parlix_core parlix_scripted)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address,undefined ${PARLIX_FUZZ_CHECKS})
  endforeach()
  # Whatever links the instrumented core (the door too, in this build) needs
  # the sanitizers' runtime.
  target_link_options(parlix_core INTERFACE -fsanitize=address,undefined)

  add_custom_target(parlix_fuzz)
  foreach(name dropfile settings line_editor request)
    add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/${name}_fuzz.cpp)
    target_compile_options(fuzz_${name} PRIVATE ${PARLIX_WARNINGS} -fsanitize=fuzzer,address,undefined
                           ${PARLIX_FUZZ_CHECKS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE parlix_scripted parlix_core)
    add_dependencies(parlix_fuzz fuzz_${name})
  endforeach()
endif()
