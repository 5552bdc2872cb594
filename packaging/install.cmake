# What `cmake --install` (make install) puts where, and the Debian package of
# the same files (make package). Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)

install(TARGETS quill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants the manual page and the changelog compressed, without a time stamp.
set(QUILL_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/quill.1)
add_custom_command(
  OUTPUT ${QUILL_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/quill.1 ${QUILL_MAN_PAGE}
  COMMAND gzip -9nf ${QUILL_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/quill.1
  VERBATIM)

# The Debian changelog and copyright file are made from CHANGELOG.md and LICENSE,
# so that each fact is written once.
set(QUILL_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
set(QUILL_MAINTAINER "the QUILL authors <dev@quill.invalid>")
add_custom_command(
  OUTPUT ${QUILL_DEBIAN_CHANGELOG}.gz ${CMAKE_BINARY_DIR}/packaging/copyright
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${CMAKE_SOURCE_DIR}/CHANGELOG.md
          -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE -DMAINTAINER=${QUILL_MAINTAINER}
          -DOUT_DIR=${CMAKE_BINARY_DIR}/packaging
          -P ${CMAKE_SOURCE_DIR}/packaging/debian_files.cmake
  COMMAND gzip -9nf ${QUILL_DEBIAN_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/LICENSE
          ${CMAKE_SOURCE_DIR}/packaging/debian_files.cmake
  VERBATIM)
add_custom_target(quill_install_files ALL
  DEPENDS ${QUILL_MAN_PAGE}.gz ${QUILL_DEBIAN_CHANGELOG}.gz ${CMAKE_BINARY_DIR}/packaging/copyright)

install(FILES ${QUILL_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/SYSOP.md
              ${QUILL_DEBIAN_CHANGELOG}.gz ${CMAKE_BINARY_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The wrappers keep their execute bits, so that a sysop can copy and run them.
# The guide's pictures, where its links look for them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quill)
set(CPACK_PACKAGE_VENDOR "the QUILL authors")
set(CPACK_PACKAGE_CONTACT ${QUILL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin-board door that takes check drafts from callers")
# CPack indents each line for the control file; Debian wants them under 80 columns.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "QUILL is a door for Linux BBS software. The BBS starts it for one caller,\n"
  "with the caller on standard input and output, an inherited socket, a local\n"
  "TCP socket or a serial modem, and a DOOR.SYS drop file.\n"
  "QUILL asks for the account, the names, the address, the check, routing and\n"
  "account numbers, the amount and an identity document, shows the draft back\n"
  "(as a picture of a check on ANSI and RIP terminals), appends it to a\n"
  "dBASE III member table, writes a log line and a success marker, and returns\n"
  "to the BBS with an exit status. The sysop watches the session on the local\n"
  "console with a status line and function keys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dlopen()ed when a sysop's terminal is drawn, so dpkg-shlibdeps cannot see it;
# the ncursesw 6 ABI (libncursesw.so.6) is what the door asks for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6 (>= 6)")
include(CPack)
