# Installation and the Debian package.
#   cmake --install BUILD --prefix PREFIX   PREFIX/bin/{arena-client,arena-sim},
#                                           PREFIX/share/zarno-arena/res (the resource root),
#                                           PREFIX/share/doc/zarno-arena, a desktop entry and icon
#   cd BUILD && cpack                       zarno-arena_VERSION_ARCH.deb
# The installed client finds share/zarno-arena/res from its own folder (bin/../share/...), so
# the prefix can be anywhere. The package's library dependencies come from what the programs link
# (dpkg-shlibdeps); what they only run or open at run time is declared by hand below.
include(GNUInstallDirs)

set(ARENA_PACKAGE_NAME zarno-arena)

install(TARGETS arena-client arena-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/res/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${ARENA_PACKAGE_NAME}/res
        PATTERN ".generated" EXCLUDE PATTERN ".copied" EXCLUDE)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ARENA_PACKAGE_NAME})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ARENA_PACKAGE_NAME})
install(FILES packaging/zarno-arena.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/res/general/img/app_icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${ARENA_PACKAGE_NAME}.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ARENA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ARENA_VERSION})
set(CPACK_PACKAGE_VENDOR "Zarno")
set(CPACK_PACKAGE_CONTACT "Zarno Arena developers <arena@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cloud-gaming arena client: watch live fights and play them with a pad")
set(CPACK_PACKAGE_DESCRIPTION "The arena client (arena-client) and its simulator of the servers (arena-sim).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Shared libraries: from the programs' own links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run-time needs no link shows: the client's label font (opened by path); the simulator's RTMP
# server, which it starts as a child process (nginx with the RTMP module).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, nginx-light | nginx, libnginx-mod-rtmp")
set(CPACK_STRIP_FILES ON)
include(CPack)
