# PARLIX.COM: the same core as the Linux door, built with the host g++ as
# 16-bit real-mode code for a 386 (-m16) and linked by ld into a flat .COM
# image. No library of any kind is linked; platform/dos/runtime.cpp has the
# few routines the compiler may call.
#
# PARLIX_DOS=AUTO builds it where the compiler can do -m16, ON makes that a
# requirement, OFF leaves it out.

set(PARLIX_DOS AUTO CACHE STRING "Build PARLIX.COM for MS-DOS (AUTO, ON or OFF)")
set_property(CACHE PARLIX_DOS PROPERTY STRINGS AUTO ON OFF)

# The size PARLIX.COM must stay under: a build of more fails. Everything the
# DOS program gains shares it.
set(PARLIX_DOS_SIZE_LIMIT 32768 CACHE STRING "Bytes PARLIX.COM must stay under")

set(PARLIX_DOS_FLAGS
    -m16 -march=i386 -Os -mregparm=3 -mpreferred-stack-boundary=2 -ffreestanding -fno-exceptions -fno-rtti -fno-pie
    -fno-asynchronous-unwind-tables -nostdlib
    ${PARLIX_CORE_FLAGS}
    # <cstddef> and <cstdint> from platform/dos/include, over the compiler's
    # own headers: the host's C library has nothing to say about DOS.
    -nostdinc++ -isystem ${PROJECT_SOURCE_DIR}/platform/dos/include
    # Debian's g++ has none of these on by default, other builds may.
    -fno-stack-protector -fcf-protection=none
    # One section per routine, so that the linker drops what nothing calls.
    -ffunction-sections -fdata-sections)

if(NOT PARLIX_DOS STREQUAL "OFF")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "")
  string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${PARLIX_DOS_FLAGS}")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    static_assert(sizeof(int16_t) == 2, "");
    int16_t twice(int16_t v) { asm volatile("" : "+r"(v)); return static_cast<int16_t>(v * 2); }
  ]] PARLIX_CAN_BUILD_DOS)
  unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT PARLIX_CAN_BUILD_DOS AND PARLIX_DOS STREQUAL "ON")
    message(FATAL_ERROR "PARLIX_DOS=ON, but ${CMAKE_CXX_COMPILER} cannot build for -m16")
  endif()
endif()

if(PARLIX_CAN_BUILD_DOS AND NOT PARLIX_DOS STREQUAL "OFF")
  enable_language(ASM)
  set(PARLIX_DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/com.ld)

  add_library(parlix_dos_objects OBJECT
      ${PARLIX_CORE_SOURCES}
      ${PROJECT_SOURCE_DIR}/platform/dos/start.S
      ${PROJECT_SOURCE_DIR}/platform/dos/program.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/line.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/speaker.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/pacing.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/clock.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/screen.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/files.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/shell.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/arguments.cpp
      ${PROJECT_SOURCE_DIR}/platform/dos/runtime.cpp)
  target_include_directories(parlix_dos_objects PRIVATE ${PARLIX_CORE_INCLUDES})
  # The local keyboard answers a page, and the size budget has no room for
  # the sysop's shell commands.
  target_compile_definitions(parlix_dos_objects PRIVATE PARLIX_SYSOP_COMMANDS=0)
  # The limits platform/platform.h gives the core are PARLIX.COM's.
  target_compile_definitions(parlix_dos_objects PRIVATE [[PARLIX_PLATFORM_LIMITS="platform/dos/limits.h"]])
  target_compile_options(parlix_dos_objects PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:${PARLIX_WARNINGS} ${PARLIX_DOS_FLAGS}>
      $<$<COMPILE_LANGUAGE:ASM>:-m16 -march=i386>)

  # ld with the script directly: the compiler driver would add start files,
  # libraries and position-independent defaults that a .COM cannot have.
  # Linked as ELF first, laid out as the script says, since ld drops the
  # routines nothing calls (--gc-sections) only for an ELF output; objcopy
  # then writes the flat image. (One segment for code and data is what a .COM
  # is; the linker's warning about it is for programs that load as ELF.)
  execute_process(COMMAND ${CMAKE_LINKER} --help OUTPUT_VARIABLE PARLIX_LD_HELP ERROR_QUIET)
  string(FIND "${PARLIX_LD_HELP}" "--no-warn-rwx-segments" PARLIX_LD_RWX_AT)
  if(PARLIX_LD_RWX_AT GREATER -1)
    set(PARLIX_LD_HAS_NO_WARN_RWX ON)
  endif()
  set(PARLIX_COM ${PROJECT_BINARY_DIR}/PARLIX.COM)
  set(PARLIX_COM_ELF ${PROJECT_BINARY_DIR}/PARLIX.COM.elf)
  add_custom_command(
      OUTPUT ${PARLIX_COM}
      COMMAND ${CMAKE_LINKER} -m elf_i386 -T ${PARLIX_DOS_LINKER_SCRIPT} --oformat elf32-i386 --gc-sections
              $<$<BOOL:${PARLIX_LD_HAS_NO_WARN_RWX}>:--no-warn-rwx-segments>
              -o ${PARLIX_COM_ELF} $<TARGET_OBJECTS:parlix_dos_objects>
      COMMAND ${CMAKE_OBJCOPY} -O binary ${PARLIX_COM_ELF} ${PARLIX_COM}
      COMMAND ${CMAKE_COMMAND} -DFILE=${PARLIX_COM} -DLIMIT=${PARLIX_DOS_SIZE_LIMIT}
              -P ${PROJECT_SOURCE_DIR}/cmake/dos_size.cmake
      DEPENDS parlix_dos_objects $<TARGET_OBJECTS:parlix_dos_objects> ${PARLIX_DOS_LINKER_SCRIPT}
              ${PROJECT_SOURCE_DIR}/cmake/dos_size.cmake
      COMMAND_EXPAND_LISTS
      COMMENT "Linking PARLIX.COM")
  add_custom_target(parlix_com ALL DEPENDS ${PARLIX_COM})
endif()
