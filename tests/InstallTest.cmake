# Installs the build into a scratch prefix and checks that every file lands where desktops,
# software centres, man, bash and packagers look for it. Run by ctest with BUILD_DIR and PREFIX set.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    bin/hourglen
    bin/hourglen-cli
    share/applications/app.hourglen.Hourglen.desktop
    share/icons/hicolor/scalable/apps/hourglen.svg
    share/doc/hourglen/fonts/inter/OFL.txt
    share/doc/hourglen/fonts/fraunces/OFL.txt
    share/doc/hourglen/copyright
    share/metainfo/app.hourglen.Hourglen.metainfo.xml
    share/man/man1/hourglen.1.gz
    share/man/man1/hourglen-cli.1.gz
    share/bash-completion/completions/hourglen-cli)
foreach(size 16 22 24 32 48 64 128 256 512)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/hourglen.png)
endforeach()
foreach(path IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

# The menu entry starts the installed program and shows the installed icon.
file(STRINGS "${PREFIX}/share/applications/app.hourglen.Hourglen.desktop" entry)
foreach(line "Exec=hourglen" "Icon=hourglen" "Name=Hourglen")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
