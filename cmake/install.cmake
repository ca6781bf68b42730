# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it.
include(GNUInstallDirs)

set(MARL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/marlview)

install(TARGETS marlview tamblo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the Debian changelog go in compressed without a time stamp, as Debian wants them.
set(MARL_GZIPPED)
foreach(pair "docs/man/marlview.1;marlview.1.gz" "docs/man/tamblo.1;tamblo.1.gz"
             "tools/debian/changelog;changelog.Debian.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/install/${to}
                     COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/${from}' > '${CMAKE_BINARY_DIR}/install/${to}'"
                     DEPENDS ${CMAKE_SOURCE_DIR}/${from} VERBATIM)
  list(APPEND MARL_GZIPPED ${CMAKE_BINARY_DIR}/install/${to})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
add_custom_target(marl_gzipped ALL DEPENDS ${MARL_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/install/marlview.1.gz ${CMAKE_BINARY_DIR}/install/tamblo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The gallery opens from anywhere: nothing in it refers to the source tree.
install(DIRECTORY samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/marlview/samples)

install(FILES README.md tools/debian/copyright ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz
        DESTINATION ${MARL_DOC_DIR})
install(FILES docs/display-path.md docs/tamblo.md docs/screens.md DESTINATION ${MARL_DOC_DIR}/docs)
install(DIRECTORY docs/images DESTINATION ${MARL_DOC_DIR}/docs OPTIONAL)

foreach(program marlview tamblo)
  install(FILES tools/completions/marlview.bash RENAME ${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# tools/package.sh runs CPack on a build configured with this file.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marlview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "marlview maintainers <maintainers@users.noreply.c-seed-4b325480.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browser and viewer for ANSI art, and an FLI animation player")
# The summary above is the synopsis; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "marlview is a full-screen browser and viewer for ANSI art and text files
(.ANS, .ICE, .NFO, .ASC and others): the file list, a scrolling 80x25 text
view, a streamed view for ANSI animations and a 320x200 VGA graphics view.
tamblo plays FLI animations once at their own speed and keeps the last
frame on screen.

Both were DOS programs for a VGA PC. They run on a small emulated PC that
shows the VGA screen in the terminal, in an SDL2 window, or headless with
key scripts and snapshots for testing. A gallery of sample art and
animations is included.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The libraries come from what the binaries link (dpkg-shlibdeps); the VGA font is read from
# console-data at run time. SDL2 is loaded only for --display=window, which without it says what
# to install: a recommendation, not a dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS console-data)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsdl2-2.0-0)
# The completions in share/bash-completion/completions are read by bash-completion.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_STRIP_FILES ON)
include(CPack)
