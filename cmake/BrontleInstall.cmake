# Installation and the Debian package: the two programs, the application folder, the desktop
# entry, the program icon, the AppStream metadata, the manual pages and the bash completion.
#
#   <prefix>/bin/brontle, brontle-reader
#   <prefix>/share/brontle-reader/              the application folder, as the build lays it out
#   <prefix>/share/applications/brontle-reader.desktop
#   <prefix>/share/metainfo/brontle-reader.metainfo.xml
#   <prefix>/share/icons/hicolor/{scalable,NxN}/apps/brontle-reader.{svg,png}
#   <prefix>/share/man/man1/brontle.1.gz, brontle-reader.1.gz
#   <prefix>/share/bash-completion/completions/brontle
#
# The build tree mirrors the icon part (<build>/share/icons/hicolor), so the program finds its
# icon beside its application folder whether it runs from the build or from an installation.
include(GNUInstallDirs)

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})

# --- Programs and the application folder -----------------------------------------------------
install(TARGETS brontle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET brontle-reader)
  install(TARGETS brontle-reader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The programs look for <bin>/../share/brontle-reader: the folder keeps that name whatever
# CMAKE_INSTALL_DATADIR says.
install(DIRECTORY ${BRONTLE_APP_DIR}/ DESTINATION share/brontle-reader)

# --- Program icon ----------------------------------------------------------------------------
find_program(BRONTLE_RSVG_CONVERT rsvg-convert)
if(NOT BRONTLE_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian: librsvg2-bin) is needed for the program icon")
endif()
set(icon_svg ${packaging}/brontle-reader.svg)
set(icon_theme ${CMAKE_BINARY_DIR}/share/icons/hicolor)
set(icon_outputs)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${icon_theme}/${size}x${size}/apps/brontle-reader.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_theme}/${size}x${size}/apps
    COMMAND ${BRONTLE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Drawing the ${size} pixel program icon")
  list(APPEND icon_outputs ${png})
endforeach()
set(icon_scalable ${icon_theme}/scalable/apps/brontle-reader.svg)
add_custom_command(OUTPUT ${icon_scalable}
  COMMAND ${CMAKE_COMMAND} -E copy ${icon_svg} ${icon_scalable}
  DEPENDS ${icon_svg})
add_custom_target(brontle_icons ALL DEPENDS ${icon_outputs} ${icon_scalable})
if(TARGET brontle-reader)
  add_dependencies(brontle-reader brontle_icons)
endif()
install(DIRECTORY ${icon_theme}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# --- Desktop entry ---------------------------------------------------------------------------
# The types it claims are the feed handler's own list, so the entry a user registers and the one
# the package installs agree.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/platform/BRFeedHandler.h mime_line REGEX "^ *\"x-scheme-handler/feed;")
string(REGEX REPLACE "^ *\"([^\"]*)\".*" "\\1" BRONTLE_MIME_TYPES "${mime_line}")
# file(STRINGS) escapes the semicolons of the line it returns.
string(REPLACE "\\;" ";" BRONTLE_MIME_TYPES "${BRONTLE_MIME_TYPES}")
if(NOT BRONTLE_MIME_TYPES MATCHES "^x-scheme-handler/feed;")
  message(FATAL_ERROR "No MIME type list found in src/platform/BRFeedHandler.h")
endif()
# Exec names the program by its full installed path, which is what the reader compares when it
# asks whether it is the default handler; the prefix is known only when installing.
set(desktop_in ${packaging}/brontle-reader.desktop.in)
set(desktop_out ${generated}/brontle-reader.desktop)
install(CODE "
  set(BRONTLE_MIME_TYPES \"${BRONTLE_MIME_TYPES}\")
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${bindir}\")
    set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
  endif()
  set(BRONTLE_READER_EXEC \"\${bindir}/brontle-reader\")
  configure_file(\"${desktop_in}\" \"${desktop_out}\" @ONLY)
")
install(FILES ${desktop_out} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# --- AppStream metadata ----------------------------------------------------------------------
# The release's date is the configure day unless SOURCE_DATE_EPOCH fixes it (reproducible builds).
string(TIMESTAMP BRONTLE_RELEASE_DATE "%Y-%m-%d" UTC)
# The picture scripts/screenshot.sh makes, where the project publishes it.
set(BRONTLE_SCREENSHOT_URL "https://brontle-reader.org/screenshots/main-window.png" CACHE STRING
    "Address of the published main-window screenshot (made by scripts/screenshot.sh)")
configure_file(${packaging}/brontle-reader.metainfo.xml.in ${generated}/brontle-reader.metainfo.xml @ONLY)
install(FILES ${generated}/brontle-reader.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- Copyright and change log (/usr/share/doc/brontle-reader) ---------------------------------
# The change log is compressed as Debian wants it: gzip -9, without a name or time stamp.
string(TIMESTAMP BRONTLE_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.gz
  COMMAND gzip -9nf -k ${generated}/changelog
  DEPENDS ${generated}/changelog
  COMMENT "Compressing the change log")
add_custom_target(brontle_changelog ALL DEPENDS ${generated}/changelog.gz)
install(FILES ${packaging}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brontle-reader)

install(FILES ${packaging}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME brontle-reader)

# --- bash completion -------------------------------------------------------------------------
install(FILES ${packaging}/brontle.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME brontle)

# --- Manual pages ----------------------------------------------------------------------------
# Written by help2man from what the programs print for --help, so they never say more or less.
find_program(BRONTLE_HELP2MAN help2man)
if(NOT BRONTLE_HELP2MAN)
  message(FATAL_ERROR "help2man is needed for the manual pages")
endif()
set(man_pages ${generated}/brontle.1.gz)
set(man_programs $<TARGET_FILE:brontle>)
set(man_depends brontle)
if(TARGET brontle-reader)
  list(APPEND man_pages ${generated}/brontle-reader.1.gz)
  list(APPEND man_programs $<TARGET_FILE:brontle-reader>)
  list(APPEND man_depends brontle-reader)
endif()
if(TARGET brontle-browser-host)
  list(APPEND man_pages ${generated}/brontle-browser-host.1.gz)
  list(APPEND man_programs $<TARGET_FILE:brontle-browser-host>)
  list(APPEND man_depends brontle-browser-host)
endif()
add_custom_command(OUTPUT ${man_pages}
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make-man.sh ${PROJECT_VERSION} ${generated} ${man_programs}
  DEPENDS ${man_depends} ${CMAKE_SOURCE_DIR}/scripts/make-man.sh
  COMMENT "Writing the manual pages")
add_custom_target(brontle_man ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- Debian package (make package) -----------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brontle-reader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brontle Reader developers")
set(CPACK_PACKAGE_CONTACT "Brontle Reader developers <developers@brontle-reader.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "news feed reader with a weblog editor")
# Lines of the extended description stay under 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Brontle Reader subscribes to RSS, RDF, Atom and JSON feeds, keeps their items
in a local database with full-text search, shows them with styles of your
choice and lets you write and publish weblog posts. The brontle command does
the same work without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open hands web pages and mail to the desktop; the rest is found from the shared libraries.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# --- Tests -----------------------------------------------------------------------------------
if(BRONTLE_BUILD_TESTS)
  add_test(NAME install.InstalledTree
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/installed-tree-test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME install.BashCompletion
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/completion-test.sh
            ${packaging}/brontle.bash-completion $<TARGET_FILE:brontle>)
  set_tests_properties(install.InstalledTree install.BashCompletion PROPERTIES
    LABELS install TIMEOUT 300)
  # The feed: handler's registration beside a package's desktop entry.
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(test_install ${CMAKE_SOURCE_DIR}/tests/install/FeedHandlerPackageTest.cpp)
  target_link_libraries(test_install PRIVATE brontle_testsupport brontle_platform GTest::gtest_main)
  gtest_discover_tests(test_install DISCOVERY_TIMEOUT 120 PROPERTIES LABELS install TIMEOUT 120)
endif()
