# Installing the Linux door and packaging it as a Debian package.
#
#   cmake --install build --prefix /usr/local     # bin/, share/man/, share/doc/
#   (cd build && cpack)                            # parlix_<version>_<arch>.deb
#
# Both use the same rules: the program, its manual page, and the sysop's
# documentation with the example drop file and the example scripts.

include(GNUInstallDirs)

install(TARGETS parlix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/parlix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(PARLIX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/parlix)
# The sysop's documentation is the README.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${PARLIX_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/chain.txt DESTINATION ${PARLIX_DOC_DIR}/examples)
# serve-tcp.sh finds chain.txt beside itself, so the two stay together.
install(PROGRAMS
        ${PROJECT_SOURCE_DIR}/examples/notify-file
        ${PROJECT_SOURCE_DIR}/examples/notify-wall
        ${PROJECT_SOURCE_DIR}/examples/serve-tcp.sh
        ${PROJECT_SOURCE_DIR}/examples/parlix-telnet-node
        DESTINATION ${PARLIX_DOC_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/parlix-telnet.socket ${PROJECT_SOURCE_DIR}/examples/parlix-telnet@.service DESTINATION ${PARLIX_DOC_DIR}/examples)

# ---- The Debian package ----------------------------------------------------

set(PARLIX_PACKAGE_MAINTAINER "Parlix Request developers <parlix@localhost>" CACHE STRING
    "Maintainer field of the Debian package")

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

The examples serve the door on a TCP port for trying it with telnet (they
need socat) and send pages to a file or to the sysop's terminals.")
# Dependencies are worked out from the program's shared libraries where
# dpkg-shlibdeps (package dpkg-dev) is at hand; without it the package
# declares none rather than guess.
find_program(PARLIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PARLIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the Debian package declares no dependencies")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "socat, libnotify-bin")

include(CPack)
