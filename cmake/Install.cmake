# What `cmake --install` puts where, and the Debian package CPack makes of
# it (`cpack -G DEB`, see scripts/package). Only the program and its papers
# are installed; the tests and benchmarks never leave the build.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS penwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page and the changelog carry the project's version. Debian wants
# them and the changelog gzipped, without a time stamp
# in the gzip header so that two builds give the same bytes. They are packed
# at install time, so a build of the program alone needs no extra step.
set(PENWICK_MAINTAINER "The PENWICK authors <penwick@example.org>")
configure_file(doc/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog @ONLY)
configure_file(doc/penwick.1.in ${CMAKE_CURRENT_BINARY_DIR}/doc/penwick.1 @ONLY)
set(PENWICK_MAN_PAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/doc/penwick.1.gz)
set(PENWICK_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
install(CODE "
  execute_process(COMMAND gzip -9 -n -c \"${CMAKE_CURRENT_BINARY_DIR}/doc/penwick.1\"
    OUTPUT_FILE \"${PENWICK_MAN_PAGE_GZ}\" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND gzip -9 -n -c \"${CMAKE_CURRENT_BINARY_DIR}/doc/changelog\"
    OUTPUT_FILE \"${PENWICK_CHANGELOG_GZ}\" COMMAND_ERROR_IS_FATAL ANY)
")
install(FILES ${PENWICK_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md PENWICK.DOC ${PENWICK_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's place for the licence is the package's copyright file.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The package's version is the project's, and the package is native (no
# Debian revision), so its changelog is changelog.gz.
set(CPACK_PACKAGE_NAME penwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PENWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "typewriter for pre-printed forms on a terminal and a printer")
set(CPACK_PACKAGE_DESCRIPTION
  "PENWICK turns a Linux terminal and a printer into a typewriter for filling in\n"
  "pre-printed forms such as cheques. Lines are typed one at a time on an 80 x 25\n"
  "form screen and each goes to the printer when Enter is pressed, so the paper\n"
  "advances one line per Enter. Function keys insert tab blanks, Ctrl-F sends a\n"
  "form feed, and Ctrl-N types a money amount in words, as written on cheques.\n"
  "Every line may also be copied to a text file.\n"
  "\n"
  "The printer may be a parallel or USB printer device, a network printer's raw\n"
  "port (socket://HOST:PORT), a CUPS queue or a plain file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # penwick_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcups is opened with dlopen when a cups: queue is used, so dpkg-shlibdeps
# cannot see it; devices, sockets and files print without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libcups2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
