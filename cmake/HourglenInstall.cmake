# What `cmake --install` puts under the prefix: the programs, the application menu's entry,
# the icon, the AppStream metadata, the manual pages, the shell completion, and the
# licences of the type faces built into the program.
include(GNUInstallDirs)

install(TARGETS hourglen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET hourglen-cli)
    install(TARGETS hourglen-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Named after the program's identifier (APP_ID in src/shell/AppInfo.h), so that desktops
# match the running window to its entry and icon.
install(FILES ${PROJECT_SOURCE_DIR}/resources/hourglen.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME app.hourglen.Hourglen.desktop)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hourglen.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/fonts/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/fonts
        FILES_MATCHING PATTERN "*.txt" PATTERN "OFL*" PATTERN "LICENSE*")

set(HOURGLEN_HOMEPAGE "https://hourglen.app" CACHE STRING "The project's home page, for the package and its metadata")
set(HOURGLEN_PACKAGE_MAINTAINER "Hourglen maintainers <maintainers@hourglen.app>"
    CACHE STRING "Who the package names as its maintainer")

# The release's date from its heading in the release notes ("## 2.3.10 — 15 December 2026 · …").
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/CHANGELOG.md hourglen_release ENCODING UTF-8
     REGEX "^## ${PROJECT_VERSION} ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/CHANGELOG.md)
if(NOT hourglen_release MATCHES "([0-9]+) ([A-Z][a-z]+) ([0-9][0-9][0-9][0-9])")
    message(FATAL_ERROR "CHANGELOG.md has no dated heading for ${PROJECT_VERSION}")
endif()
set(hourglen_day ${CMAKE_MATCH_1})
set(hourglen_month_name ${CMAKE_MATCH_2})
set(hourglen_year ${CMAKE_MATCH_3})
set(hourglen_months January February March April May June July August September October November December)
list(FIND hourglen_months ${hourglen_month_name} hourglen_month)
math(EXPR hourglen_month "${hourglen_month} + 1" OUTPUT_FORMAT DECIMAL)
if(hourglen_month LESS 10)
    set(hourglen_month 0${hourglen_month})
endif()
if(hourglen_day LESS 10)
    set(hourglen_day 0${hourglen_day})
endif()
set(HOURGLEN_RELEASE_DATE ${hourglen_year}-${hourglen_month}-${hourglen_day})
set(HOURGLEN_RELEASE_MONTH "${hourglen_month_name} ${hourglen_year}")

# AppStream metadata, for software centres.
set(hourglen_metainfo ${PROJECT_BINARY_DIR}/app.hourglen.Hourglen.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/resources/metainfo/app.hourglen.Hourglen.metainfo.xml.in ${hourglen_metainfo}
               @ONLY)
install(FILES ${hourglen_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

find_program(HOURGLEN_GZIP gzip REQUIRED)

# The copyright file of the package, naming the faces' licences.
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The release notes as the package's changelog, compressed as Debian keeps it (no name or
# time in the gzip header, so that the same notes make the same file).
set(hourglen_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_command(OUTPUT ${hourglen_changelog}.gz
                   COMMAND ${CMAKE_COMMAND} -DNOTES=${PROJECT_SOURCE_DIR}/resources/CHANGELOG.md
                           -DOUT=${hourglen_changelog} -DPACKAGE=${PROJECT_NAME}
                           "-DMAINTAINER=${HOURGLEN_PACKAGE_MAINTAINER}"
                           -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
                   COMMAND ${HOURGLEN_GZIP} -9 -n -k -f ${hourglen_changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/resources/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
                   VERBATIM)
add_custom_target(hourglen_changelog ALL DEPENDS ${hourglen_changelog}.gz)
install(FILES ${hourglen_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Completion of hourglen-cli's commands, options and names in bash.
install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/hourglen-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME hourglen-cli)

# The manual pages, compressed as Debian keeps them.
set(hourglen_pages)
foreach(page hourglen hourglen-cli)
    configure_file(${PROJECT_SOURCE_DIR}/resources/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
                       COMMAND ${HOURGLEN_GZIP} -9 -n -k -f ${page}.1
                       DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man VERBATIM)
    list(APPEND hourglen_pages ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(hourglen_manual ALL DEPENDS ${hourglen_pages})
install(FILES ${hourglen_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The icon at the bitmap sizes desktops ask for, drawn from the SVG.
set(HOURGLEN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(hourglen_icons)
foreach(size IN LISTS HOURGLEN_ICON_SIZES)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps/hourglen.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps
                       COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                               $<TARGET_FILE:hourglen-render-icon> ${PROJECT_SOURCE_DIR}/resources/icons/hourglen.svg
                               ${size} ${png}
                       DEPENDS hourglen-render-icon ${PROJECT_SOURCE_DIR}/resources/icons/hourglen.svg VERBATIM)
    list(APPEND hourglen_icons ${png})
endforeach()
add_custom_target(hourglen_icons ALL DEPENDS ${hourglen_icons})
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# `cmake --build … --target screenshot` renders the picture the metadata shows, with the
# snapshot tool, into resources/screenshots (from where the home page serves it).
if(TARGET hourglen-snapshot)
    add_custom_target(screenshot
                      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                              $<TARGET_FILE:hourglen-snapshot> --view main --width 880 --height 940
                              --out ${PROJECT_SOURCE_DIR}/resources/screenshots/main.png
                      DEPENDS hourglen-snapshot VERBATIM)
endif()
