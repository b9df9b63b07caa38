# What `cmake --install` puts where: the program, its two man pages, the
# user's documents, an example settings file and the completion for bash.
# The Debian package (debian/, dh with its CMake build system) is exactly
# this tree; the tests and benchmarks never leave the build.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The one maintainer: debian/control and debian/changelog name the same, and
# --help and penwick(1) send bug reports there.
set(PENWICK_MAINTAINER_NAME "The PENWICK authors")
set(PENWICK_MAINTAINER_EMAIL "penwick@example.org")
set(PENWICK_MAINTAINER "${PENWICK_MAINTAINER_NAME} <${PENWICK_MAINTAINER_EMAIL}>")
target_compile_definitions(penwick_config PRIVATE PENWICK_BUG_ADDRESS="${PENWICK_MAINTAINER_EMAIL}")

install(TARGETS penwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Packs a file with gzip at install time, so that a build of the program
# alone needs no extra step: -9 as policy asks, -n keeps the name and the
# time out of the header so that two builds give the same bytes.
function(penwick_install_gzipped source name destination)
  set(packed ${CMAKE_CURRENT_BINARY_DIR}/packed/${name}.gz)
  install(CODE "
    file(MAKE_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}/packed\")
    execute_process(COMMAND gzip -9 -n -c \"${source}\" OUTPUT_FILE \"${packed}\"
      COMMAND_ERROR_IS_FATAL ANY)
  ")
  install(FILES ${packed} DESTINATION ${destination})
endfunction()

# A user's document: packed when it is over 4 KiB, as policy asks, and
# installed as it is otherwise (the size is the one at install time).
function(penwick_install_document source name)
  set(destination ${CMAKE_INSTALL_DOCDIR})
  set(packed ${CMAKE_CURRENT_BINARY_DIR}/packed/${name}.gz)
  install(CODE "
    file(SIZE \"${source}\" size)
    if(size GREATER 4096)
      file(MAKE_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}/packed\")
      execute_process(COMMAND gzip -9 -n -c \"${source}\" OUTPUT_FILE \"${packed}\"
        COMMAND_ERROR_IS_FATAL ANY)
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"${packed}\")
    else()
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        RENAME \"${name}\" FILES \"${source}\")
    endif()
  ")
endfunction()

# The man pages carry the project's version and the maintainer's address.
foreach(page penwick.1 penwick.conf.5)
  configure_file(doc/${page}.in ${CMAKE_CURRENT_BINARY_DIR}/doc/${page} @ONLY)
  string(REGEX REPLACE ".*\\." "" section ${page})
  penwick_install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/doc/${page} ${page}
    ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The changelog is the package's own: Debian names it changelog.gz in a
# native package, and always packs it.
penwick_install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog changelog
  ${CMAKE_INSTALL_DOCDIR})
penwick_install_document(${CMAKE_CURRENT_SOURCE_DIR}/PENWICK.DOC PENWICK.DOC)
penwick_install_document(${CMAKE_CURRENT_SOURCE_DIR}/doc/README.user README)
# Debian's place for the licence; the DEP-5 file holds its whole text.
install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/examples/penwick.conf DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Where bash-completion looks under the prefix, so that a prefix install has
# it too.
install(FILES doc/bash-completion/penwick
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
