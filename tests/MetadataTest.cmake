# The desktop entry and the AppStream metadata pass the freedesktop and AppStream
# validators, as distributions and software centres check them. Run by ctest with
# DESKTOP_FILE, METAINFO and WORK set.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# Checked under the name it is installed with.
configure_file("${DESKTOP_FILE}" "${WORK}/app.hourglen.Hourglen.desktop" COPYONLY)
foreach(check "desktop-file-validate;${WORK}/app.hourglen.Hourglen.desktop"
              "appstreamcli;validate;--no-net;${METAINFO}")
    execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${check} failed:\n${out}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
