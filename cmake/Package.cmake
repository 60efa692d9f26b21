# The desktop install and its Debian package (included by CMakeLists.txt for the game's build).
#   cmake --install build --prefix /usr/local      the binary, content, menu entry, icons, man page
#   (cd build && cpack)                             build/zundo_VERSION_ARCH.deb
# docs/desktop.md ("Installing") says what goes where; scripts/package.sh builds and tests the .deb.
include(GNUInstallDirs)

set(ZUNDO_APP_ID org.zundo.Zundo)
set(ZUNDO_PKG_DIR ${CMAKE_BINARY_DIR}/package)

# Icons for the hicolor theme: the page's icon as it is, and PNGs drawn from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(ZUNDO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(icon_pngs)
foreach(size ${ZUNDO_ICON_SIZES})
  set(png ${ZUNDO_PKG_DIR}/icons/${size}x${size}/${ZUNDO_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZUNDO_PKG_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${CMAKE_SOURCE_DIR}/web/icon.svg -o ${png}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/icon.svg VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The man page, from --help and --version and packaging/zundo.h2m's sections.
find_program(HELP2MAN help2man REQUIRED)
set(ZUNDO_MAN ${ZUNDO_PKG_DIR}/zundo.6)
add_custom_command(OUTPUT ${ZUNDO_MAN}.gz
  COMMAND ${HELP2MAN} --no-info --section=6 --include=${CMAKE_SOURCE_DIR}/packaging/zundo.h2m
          --output=${ZUNDO_MAN} $<TARGET_FILE:zundo>
  COMMAND gzip -9nf ${ZUNDO_MAN}
  DEPENDS zundo ${CMAKE_SOURCE_DIR}/packaging/zundo.h2m VERBATIM)

# The Debian changelog a native package carries: one entry, this build, pointing to CHANGELOG.md.
set(ZUNDO_DEB_CHANGELOG ${ZUNDO_PKG_DIR}/changelog.gz)
add_custom_command(OUTPUT ${ZUNDO_DEB_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -DVERSION_FILE=${ZUNDO_VERSION_DIR}/version.txt -DOUT=${ZUNDO_DEB_CHANGELOG}
          -P ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
  DEPENDS ${ZUNDO_VERSION_DIR}/version.txt ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake VERBATIM)
set(ZUNDO_CHANGELOG_GZ ${ZUNDO_PKG_DIR}/CHANGELOG.md.gz)
add_custom_command(OUTPUT ${ZUNDO_CHANGELOG_GZ}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${ZUNDO_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)

add_custom_target(zundo_package_files ALL DEPENDS ${icon_pngs} ${ZUNDO_MAN}.gz ${ZUNDO_DEB_CHANGELOG} ${ZUNDO_CHANGELOG_GZ})

# Games go to PREFIX/games (Debian's place for them, on the PATH of every user); the game finds
# its content from there as from bin/: ../share/zundo/content.
set(ZUNDO_INSTALL_BINDIR games CACHE STRING "where cmake --install puts the zundo binary, under the prefix")
install(TARGETS zundo RUNTIME DESTINATION ${ZUNDO_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zundo/content)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZUNDO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZUNDO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/web/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ZUNDO_APP_ID}.svg)
install(FILES ${ZUNDO_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${ZUNDO_DEB_CHANGELOG} ${ZUNDO_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zundo)

# The .deb. Its version is the build's (build/version/version.txt), read when cpack runs, so a
# package made after a commit says that commit even if cmake did not configure again.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zundo)
set(CPACK_PACKAGE_VENDOR "The Zundo developers")
set(CPACK_PACKAGE_CONTACT "The Zundo developers <zundo@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-thumb arcade climber")
# (cpack puts the summary first and indents this under it.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Climb as high as you can between two walls of rock: swipe to leap to the
other wall, tap for a small jump that pushes a falling rock away, and chain
pushes into power jumps. A portrait game for the mouse, a touch screen, the
keyboard or a game controller, with a short tutorial; the best height and
level are kept between sessions.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the binary links, as dpkg-shlibdeps finds them; the UI font is looked up by
# fontconfig at run time, so it is named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/cmake/CPackVersion.cmake.in ${CMAKE_BINARY_DIR}/CPackVersion.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackVersion.cmake)
include(CPack)
