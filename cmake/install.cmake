# Installing the Linux door and packaging it as a Debian package.
#
#   cmake --install build --prefix /usr/local     # bin/, share/man/, share/doc/
#   (cd build && cpack)                            # parlix_<version>-<revision>_<arch>.deb
#
# Both use the same rules: the program, its manual page, and the sysop's
# documentation with the example drop file and the example scripts.

include(GNUInstallDirs)

install(TARGETS parlix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) also drops the
# compilers' notes that strip leaves in.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/parlix\"
                      RESULT_VARIABLE parlix_objcopy_result)
      if(parlix_objcopy_result)
        message(FATAL_ERROR \"objcopy failed on the installed parlix\")
      endif()
    endif()")
endif()

# Manual pages and changelogs are installed compressed, without a time stamp
# in the gzip header, so the same sources give the same files.
find_program(PARLIX_GZIP gzip)
if(NOT PARLIX_GZIP)
  message(FATAL_ERROR "gzip not found: it compresses the manual page and the changelog")
endif()
function(parlix_gzip source output)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
      COMMAND ${PARLIX_GZIP} -9nf ${plain}
      DEPENDS ${source}
      VERBATIM)
endfunction()
set(PARLIX_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
parlix_gzip(${PROJECT_SOURCE_DIR}/docs/parlix.1 ${PARLIX_PACKAGING_DIR}/parlix.1.gz)
parlix_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${PARLIX_PACKAGING_DIR}/changelog.Debian.gz)
add_custom_target(parlix_compressed_docs ALL
                  DEPENDS ${PARLIX_PACKAGING_DIR}/parlix.1.gz ${PARLIX_PACKAGING_DIR}/changelog.Debian.gz)

install(FILES ${PARLIX_PACKAGING_DIR}/parlix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(PARLIX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/parlix)
# The sysop's documentation is the README, with its pictures and the hosts'
# guide where its links look for them, the licence in Debian's form, and the
# package's changelog.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${PARLIX_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/hosts.md DESTINATION ${PARLIX_DOC_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/pictures/banner.png
              ${PROJECT_SOURCE_DIR}/docs/pictures/paging.png
              ${PROJECT_SOURCE_DIR}/docs/pictures/settings.png
        DESTINATION ${PARLIX_DOC_DIR}/docs/pictures)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
              ${PARLIX_PACKAGING_DIR}/changelog.Debian.gz
        DESTINATION ${PARLIX_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME parlix)
install(FILES ${PROJECT_SOURCE_DIR}/examples/chain.txt DESTINATION ${PARLIX_DOC_DIR}/examples)
# serve-tcp.sh finds chain.txt beside itself, so the two stay together.
install(PROGRAMS
        ${PROJECT_SOURCE_DIR}/examples/answer-mqtt
        ${PROJECT_SOURCE_DIR}/examples/notify-escape
        ${PROJECT_SOURCE_DIR}/examples/notify-file
        ${PROJECT_SOURCE_DIR}/examples/notify-mqtt
        ${PROJECT_SOURCE_DIR}/examples/notify-wall
        ${PROJECT_SOURCE_DIR}/examples/serve-tcp.sh
        ${PROJECT_SOURCE_DIR}/examples/parlix-telnet-node
        DESTINATION ${PARLIX_DOC_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/parlix-telnet.socket ${PROJECT_SOURCE_DIR}/examples/parlix-telnet@.service DESTINATION ${PARLIX_DOC_DIR}/examples)

# ---- The Debian package ----------------------------------------------------

# The default address is a placeholder in the reserved .invalid domain, so
# it is plainly no mailbox; a board that publishes its own package sets a
# real one.
set(PARLIX_PACKAGE_MAINTAINER "Parlix Request developers <parlix@parlix-request.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# The Debian revision comes from the changelog's latest entry, whose upstream
# part must be the program's version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog PARLIX_CHANGELOG_TOP LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
if(NOT PARLIX_CHANGELOG_TOP MATCHES "^parlix \\(([^-]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog: first line is not \"parlix (VERSION-REVISION) ...\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: the latest entry is for ${CMAKE_MATCH_1}, "
                      "the program is ${PROJECT_VERSION}: add an entry")
endif()
set(PARLIX_DEBIAN_REVISION ${CMAKE_MATCH_2})

if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME parlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Parlix Request developers")
set(CPACK_PACKAGE_CONTACT ${PARLIX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat-request pager door for bulletin-board systems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps its debugging information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PARLIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PARLIX_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The summary above is the description's first line; CPack indents the rest
# and turns an empty line into Debian's " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A door that a board starts when a caller asks to chat with the sysop. It
reads the host's drop file, takes a reason for the chat, appends it to the
sysop log, applies an after-hours gate (a daily window, a minimum security
level, a real and a fake password), and pages the sysop with a rising alarm
on the PC speaker, or a recording of it, and optionally any program of the
sysop's (PARLIX_NOTIFY).

The examples serve the door to telnet callers through a telnet server (they
need inetutils-inetd and inetutils-telnetd) and send pages to a file, to the
sysop's terminals or to an MQTT broker.")
# Dependencies are worked out from the program's shared libraries where
# dpkg-shlibdeps (package dpkg-dev) is at hand; without it the package
# declares none rather than guess.
find_program(PARLIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PARLIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the Debian package declares no dependencies")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "inetutils-inetd, inetutils-telnetd, libnotify-bin, mosquitto-clients")

include(CPack)
