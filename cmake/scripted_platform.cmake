# The scripted platform (tests/scripted_platform.*) that the unit tests and
# the fuzz targets run the core on. Compiled once, and linked with the one
# core library, so every test runs the core as the door is built with it.
# Included by the tests and by the fuzz build, whichever comes first.
if(NOT TARGET parlix_scripted)
  # With the Linux telnet filter and its choice, which make no system call,
  # so that keys can be scripted as a telnet client sends them.
  add_library(parlix_scripted OBJECT ${PROJECT_SOURCE_DIR}/tests/scripted_platform.cpp
              ${PROJECT_SOURCE_DIR}/platform/posix/line/telnet.cpp
              ${PROJECT_SOURCE_DIR}/platform/posix/line/telnet_choice.cpp)
  target_include_directories(parlix_scripted PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(parlix_scripted PRIVATE ${PARLIX_WARNINGS})
  target_link_libraries(parlix_scripted PUBLIC parlix_core)
endif()
