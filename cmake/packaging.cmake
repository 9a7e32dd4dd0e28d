# The packages, both named after the project's version (./package.sh makes
# and checks them):
#   Linux    the Debian package, made by CPack from the install rules
#            (`cpack -G DEB` in a Release build): the programs, the font and
#            help page, and with the window its menu entry and icons;
#   Windows  the zip a Windows user unzips and runs (target windows_zip,
#            written by cmake/windows_zip.cmake).
if(WIN32)
  # The font keeps GNU Unifont's terms: as Debian's unifont package states
  # them, the GNU GPL version 2 or later.
  set(KORVANE_UNIFONT_COPYRIGHT /usr/share/doc/unifont/copyright CACHE FILEPATH
    "GNU Unifont's copyright file")
  set(KORVANE_GPL2_TEXT /usr/share/common-licenses/GPL-2 CACHE FILEPATH
    "The text of the GNU GPL version 2")
  set(KORVANE_ZIP_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  if(NOT TARGET korvane_window)
    add_custom_target(windows_zip
      COMMAND ${CMAKE_COMMAND} -E echo
              "windows_zip: the Windows console korvane.exe (target korvane_window) is not in this build"
      COMMAND ${CMAKE_COMMAND} -E false
      VERBATIM)
    return()
  endif()
  add_custom_target(windows_zip
    COMMAND ${CMAKE_COMMAND}
            -DNAME=${KORVANE_ZIP_NAME}
            -DSTAGE=${CMAKE_BINARY_DIR}/zip
            -DZIP=${CMAKE_BINARY_DIR}/${KORVANE_ZIP_NAME}.zip
            -DSTRIP=${CMAKE_STRIP}
            -DWINDOW=$<TARGET_FILE:korvane_window>
            -DSEND=$<TARGET_FILE:korvane-send>
            -DFONT=${KORVANE_FONT}
            -DSOURCE=${PROJECT_SOURCE_DIR}
            -DUNIFONT_COPYRIGHT=${KORVANE_UNIFONT_COPYRIGHT}
            -DGPL2_TEXT=${KORVANE_GPL2_TEXT}
            -P ${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${KORVANE_ZIP_NAME}.zip
    COMMENT "Making ${KORVANE_ZIP_NAME}.zip"
    VERBATIM)
  add_dependencies(windows_zip korvane_window korvane-send font)
  return()
endif()

# The documents a Debian package carries, installed by every Linux install.
# The package's version has no Debian revision, so its changelog is read as a
# Debian changelog: one entry for this version, then CHANGELOG.md as it is.
find_program(KORVANE_GZIP gzip REQUIRED)
set(KORVANE_MAINTAINER "Korvane maintainers <maintainers@korvane.invalid>" CACHE STRING
  "The Debian package's maintainer: whoever builds and hands out the package")
set(KORVANE_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md KORVANE_CHANGES)
# $SOURCE_DATE_EPOCH, where set, stands for the time.
string(TIMESTAMP KORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${KORVANE_CHANGELOG} @ONLY CONTENT [[
@PROJECT_NAME@ (@PROJECT_VERSION@) unstable; urgency=medium

  * Version @PROJECT_VERSION@; its changes follow.

 -- @KORVANE_MAINTAINER@  @KORVANE_CHANGELOG_DATE@

Old Changelog:
@KORVANE_CHANGES@]])
add_custom_command(
  OUTPUT ${KORVANE_CHANGELOG}.gz
  # -n: no name or time stamp in it, so the same changelog makes the same file.
  COMMAND ${KORVANE_GZIP} -9nkf ${KORVANE_CHANGELOG}
  DEPENDS ${KORVANE_CHANGELOG}
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${KORVANE_CHANGELOG}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${KORVANE_CHANGELOG}.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The window's menu entry and its icon, as PNGs drawn from the window's own
# XPM icons at build time.
if(TARGET korvane_window)
  install(FILES ${PROJECT_SOURCE_DIR}/res/korvane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  find_program(KORVANE_CONVERT convert)
  if(KORVANE_CONVERT)
    foreach(size 16 32)
      set(folder ${CMAKE_BINARY_DIR}/packaging/${size}x${size})
      add_custom_command(
        OUTPUT ${folder}/korvane.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        # No time stamps in the PNG, so the same icon makes the same file.
        COMMAND ${KORVANE_CONVERT} ${PROJECT_SOURCE_DIR}/res/korvane-${size}.xpm
                -define png:exclude-chunks=date,time -strip ${folder}/korvane.png
        DEPENDS ${PROJECT_SOURCE_DIR}/res/korvane-${size}.xpm
        VERBATIM)
      list(APPEND KORVANE_ICONS ${folder}/korvane.png)
      install(FILES ${folder}/korvane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(icons ALL DEPENDS ${KORVANE_ICONS})
  else()
    message(WARNING "ImageMagick's convert is missing: the menu entry is installed without its icon")
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
# CPack's default keeps only three of the version's four numbers.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_CONTACT ${KORVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's console for serial LED display boards")
set(CPACK_PACKAGE_DESCRIPTION [[
The operator types a message of Chinese (GB2312) and Latin characters; the
console renders it with a 16-pixel bitmap font built from GNU Unifont and
sends it over a serial port (9600 baud, 8N1) to the board.

korvane is the console window "Led Display Board", korvane-send the same
console on the command line, and korvane-board a virtual board on a
pseudo-terminal, so the console can be tried without a board.]])
# The texts reach CPack's configuration as they are, quotes and all.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET korvane_window)
  # The window draws Chinese with WenQuanYi Micro Hei, Qt's own buttons say
  # Chinese from Qt's translation, and F1 opens the help page with xdg-open
  # in a browser.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, firefox-esr | www-browser")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
