# What `cmake --install` puts under the prefix: the programs, the application menu's entry,
# the icon, and the licences of the type faces built into the program.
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
