# Installing the Linux door and packaging it as a Debian package.
#
#   cmake --install build --prefix /usr/local     # bin/, lib/parlix/, share/
#   cmake --build build --target uninstall         # removes what that laid down
#   (cd build && cpack)                            # parlix_<version>-<revision>_<arch>.deb
#
# Both use the same rules: the program, its manual page, the programs that
# come with it (the telnet node wrapper and the example notifiers) in
# lib/parlix/, and the sysop's documentation with the example drop file and
# the systemd units. The manual and the service name the installed paths of
# the prefix they are installed under.

include(GNUInstallDirs)

# The folders the files below are laid in. Before anything is laid down, an
# install notes which of them, and of the folders between them and the
# prefix, it is about to make (BUILD/install_folders.txt, kept across
# installs while they stay), so that the uninstall target removes those
# alone, and only when they are empty again: a folder that was there
# before (/usr/local/bin, say) is never removed.
set(PARLIX_INSTALL_FOLDERS
    ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 lib/parlix ${CMAKE_INSTALL_DATADIR}/parlix
    ${CMAKE_INSTALL_DATAROOTDIR}/doc/parlix/docs/pictures ${CMAKE_INSTALL_DATAROOTDIR}/doc/parlix/examples)
install(CODE "
    set(parlix_folders \"${PARLIX_INSTALL_FOLDERS}\")
    set(parlix_record \"${PROJECT_BINARY_DIR}/install_folders.txt\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_folders.cmake\")")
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
set(PARLIX_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
add_custom_command(
    OUTPUT ${PARLIX_PACKAGING_DIR}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
            ${PARLIX_PACKAGING_DIR}/changelog.Debian
    COMMAND ${PARLIX_GZIP} -9nf ${PARLIX_PACKAGING_DIR}/changelog.Debian
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
add_custom_target(parlix_compressed_docs ALL DEPENDS ${PARLIX_PACKAGING_DIR}/changelog.Debian.gz)

# A file that names installed paths, written for the default prefix
# (/usr/local), installed with the prefix of the install in their place.
function(parlix_install_configured source destination)
  set(gzip "")
  if(ARGN STREQUAL "GZIP")
    set(gzip ${PARLIX_GZIP})
  endif()
  get_filename_component(name ${source} NAME)
  install(CODE "
    set(parlix_source \"${source}\")
    set(parlix_destination \"${destination}\")
    set(parlix_stage \"${PROJECT_BINARY_DIR}/install-configured-${name}\")
    set(parlix_gzip \"${gzip}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_configured.cmake\")")
endfunction()

parlix_install_configured(${PROJECT_SOURCE_DIR}/docs/parlix.1 ${CMAKE_INSTALL_MANDIR}/man1 GZIP)

# The programs that come with the door, where programs of a package belong
# (never under share/doc, which minimal systems remove). serve-tcp.sh finds
# the node wrapper beside itself and the notifiers find notify-escape, so
# they stay together (as answer-mqtt finds chat-mqtt); the wrapper's sample
# drop file is data, in
# share/parlix/.
set(PARLIX_PROGRAM_DIR lib/parlix)
install(PROGRAMS
        ${PROJECT_SOURCE_DIR}/examples/answer-mqtt
        ${PROJECT_SOURCE_DIR}/examples/chat-mqtt
        ${PROJECT_SOURCE_DIR}/examples/notify-escape
        ${PROJECT_SOURCE_DIR}/examples/notify-file
        ${PROJECT_SOURCE_DIR}/examples/notify-mqtt
        ${PROJECT_SOURCE_DIR}/examples/notify-wall
        ${PROJECT_SOURCE_DIR}/examples/parlix-telnet-node
        ${PROJECT_SOURCE_DIR}/examples/serve-tcp.sh
        DESTINATION ${PARLIX_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/chain.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/parlix RENAME chain.template)

set(PARLIX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/parlix)
# The sysop's documentation is the README, with the guides and pictures
# where its links look for them, the licence in Debian's form, and the
# package's changelog.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${PARLIX_DOC_DIR})
file(GLOB PARLIX_GUIDES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PARLIX_GUIDES} DESTINATION ${PARLIX_DOC_DIR}/docs)
file(GLOB PARLIX_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/pictures/*.png)
install(FILES ${PARLIX_PICTURES}
        DESTINATION ${PARLIX_DOC_DIR}/docs/pictures)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
              ${PARLIX_PACKAGING_DIR}/changelog.Debian.gz
        DESTINATION ${PARLIX_DOC_DIR})
# Examples to copy from: the sample drop file, the systemd units (the
# service naming this install's programs) and the phone bridge.
install(FILES ${PROJECT_SOURCE_DIR}/examples/chain.txt
              ${PROJECT_SOURCE_DIR}/examples/parlix-telnet.socket
              ${PROJECT_SOURCE_DIR}/examples/parlix-push
              ${PROJECT_SOURCE_DIR}/examples/parlix-push.service
        DESTINATION ${PARLIX_DOC_DIR}/examples)
parlix_install_configured(${PROJECT_SOURCE_DIR}/examples/parlix-telnet@.service ${PARLIX_DOC_DIR}/examples)

# Lintian's notes belong to the package alone: cpack installs this component
# too (CPACK_INSTALL_CMAKE_PROJECTS below), a plain `cmake --install` does not.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME parlix
        COMPONENT package EXCLUDE_FROM_ALL)

# Uninstalling: every file in the manifest of the last install from this
# build, then the folders that install made, where they are left empty.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -Dparlix_manifest=${PROJECT_BINARY_DIR}/install_manifest.txt
            -Dparlix_folders_record=${PROJECT_BINARY_DIR}/install_folders.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
    VERBATIM)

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
# Everything a plain install lays down, and the package's own component.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};parlix;ALL;/;${PROJECT_BINARY_DIR};parlix;package;/")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "inetutils-inetd, inetutils-telnetd, libnotify-bin, mosquitto-clients")

include(CPack)
