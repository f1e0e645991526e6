# libFuzzer targets for the core: the drop-file reader, the settings file,
# the line editor and a whole request, each on the scripted platform and
# built with AddressSanitizer and UndefinedBehaviorSanitizer. Needs clang:
#
#   CXX=clang++ cmake -S . -B build-fuzz -DPARLIX_FUZZ=ON -DPARLIX_DOS=OFF -DBUILD_TESTING=OFF
#   cmake --build build-fuzz --target parlix_fuzz
#
# gives build-fuzz/fuzz_dropfile, fuzz_settings, fuzz_line_editor and
# fuzz_request; tests/fuzz/README.md says how to run them.

option(PARLIX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(PARLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PARLIX_FUZZ needs clang (CXX=clang++); ${CMAKE_CXX_COMPILER_ID} has no libFuzzer")
  endif()
  set(PARLIX_FUZZ_SANITIZERS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  add_custom_target(parlix_fuzz)
  foreach(name dropfile settings line_editor request)
    add_executable(fuzz_${name}
        ${PROJECT_SOURCE_DIR}/tests/fuzz/${name}_fuzz.cpp
        ${PROJECT_SOURCE_DIR}/tests/scripted_platform.cpp
        ${PARLIX_CORE_SOURCES})
    target_include_directories(fuzz_${name} PRIVATE ${PARLIX_CORE_INCLUDES} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(fuzz_${name} PRIVATE ${PARLIX_WARNINGS} ${PARLIX_FUZZ_SANITIZERS}
                           -fno-omit-frame-pointer -g)
    target_link_options(fuzz_${name} PRIVATE ${PARLIX_FUZZ_SANITIZERS})
    add_dependencies(parlix_fuzz fuzz_${name})
  endforeach()
endif()
