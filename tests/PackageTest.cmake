# Makes the Debian package from the package build (a release build of what is installed)
# and checks it: its files, its dependencies, its metadata, and that its programs run from
# a throw-away root. Never installs anything into the machine's own root. Run by ctest
# with PACKAGE_DIR (the build to pack), WORK (a scratch folder) and VERSION set.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${PACKAGE_DIR}/CPackConfig.cmake" OR NOT EXISTS "${PACKAGE_DIR}/src/app/hourglen")
    message("SKIPPED: there is no package build in ${PACKAGE_DIR}. `make test` makes one "
            "(cmake --preset package && cmake --build --preset package).")
    return()
endif()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}):\n${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# `cpack -G DEB` as a packager runs it, into the scratch folder.
run(cpack -G DEB --config "${PACKAGE_DIR}/CPackConfig.cmake" -B "${WORK}")
set(deb "${WORK}/hourglen_${VERSION}_amd64.deb")
if(NOT EXISTS "${deb}")
    file(GLOB made "${WORK}/*.deb")
    message(FATAL_ERROR "cpack made ${made}, not ${deb}")
endif()

# Every file a desktop, a software centre, man and bash look for.
set(expected
    usr/bin/hourglen
    usr/bin/hourglen-cli
    usr/share/applications/app.hourglen.Hourglen.desktop
    usr/share/icons/hicolor/scalable/apps/hourglen.svg
    usr/share/metainfo/app.hourglen.Hourglen.metainfo.xml
    usr/share/man/man1/hourglen.1.gz
    usr/share/man/man1/hourglen-cli.1.gz
    usr/share/bash-completion/completions/hourglen-cli
    usr/share/doc/hourglen/copyright
    usr/share/doc/hourglen/changelog.gz
    usr/share/doc/hourglen/fonts/inter/OFL.txt
    usr/share/doc/hourglen/fonts/fraunces/OFL.txt)
foreach(size 16 22 24 32 48 64 128 256 512)
    list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/hourglen.png)
endforeach()
run(dpkg-deb --contents "${deb}")
set(contents "${out}")
foreach(path IN LISTS expected)
    string(REPLACE "." "\\." pattern "${path}")
    if(NOT contents MATCHES " \\./${pattern}\n")
        message(FATAL_ERROR "the package lacks /${path}:\n${contents}")
    endif()
endforeach()

run(dpkg-deb --field "${deb}" Package Version Architecture Depends)
set(fields "${out}")
foreach(field "Package: hourglen" "Version: ${VERSION}" "Architecture: amd64")
    if(NOT fields MATCHES "${field}")
        message(FATAL_ERROR "the package's control lacks \"${field}\":\n${fields}")
    endif()
endforeach()
string(REGEX MATCH "Depends: [^\n]*" depends "${fields}")
# The names alone: "libqt6core6 (>= 6.4.0), libc6" becomes a list of the two.
string(REGEX REPLACE "^Depends: " "" names "${depends}")
string(REGEX REPLACE " *\\([^)]*\\)" "" names "${names}")
string(REGEX REPLACE " *[,|] *" ";" names "${names}")

# Unpacked into a throw-away root: both programs find every library, and the tool runs.
set(root "${WORK}/root")
run(dpkg-deb -x "${deb}" "${root}")
set(families)
foreach(program hourglen hourglen-cli)
    run(ldd "${root}/usr/bin/${program}")
    if(out MATCHES "not found")
        message(FATAL_ERROR "${program} misses a library:\n${out}")
    endif()
    # The libraries of Qt, SQLite, Boost and libsodium each come from a package that the
    # package depends on.
    string(REGEX MATCHALL "[^\n\t ]*lib(Qt6[A-Za-z]*|sqlite3|boost_[a-z_]*|sodium)\\.so[^\n ]* => [^ ]+" linked "${out}")
    foreach(line IN LISTS linked)
        string(REGEX REPLACE ".* => " "" library "${line}")
        string(REGEX MATCH "Qt6|sqlite3|boost|sodium" family "${line}")
        list(APPEND families ${family})
        get_filename_component(real "${library}" REALPATH)
        execute_process(COMMAND dpkg-query --search "${real}" RESULT_VARIABLE found OUTPUT_VARIABLE owner
                        ERROR_QUIET)
        if(NOT found EQUAL 0)
            execute_process(COMMAND dpkg-query --search "${library}" OUTPUT_VARIABLE owner ERROR_QUIET)
        endif()
        string(REGEX REPLACE ":.*" "" owner "${owner}")
        if(owner STREQUAL "" OR NOT owner IN_LIST names)
            message(FATAL_ERROR "${program} links ${library} (${owner}), which ${depends} does not name")
        endif()
    endforeach()
endforeach()
foreach(family Qt6 sqlite3 boost sodium)
    if(NOT family IN_LIST families)
        message(FATAL_ERROR "neither program links ${family}, which it should")
    endif()
endforeach()

run("${root}/usr/bin/hourglen-cli" --help)
if(NOT out MATCHES "^usage: hourglen-cli ")
    message(FATAL_ERROR "the packaged hourglen-cli --help printed:\n${out}")
endif()
file(MAKE_DIRECTORY "${WORK}/data")
run("${root}/usr/bin/hourglen-cli" --data-dir "${WORK}/data/none" status --json)

# The desktop entry and the metadata pass their validators.
run(desktop-file-validate "${root}/usr/share/applications/app.hourglen.Hourglen.desktop")
run(appstreamcli validate --no-net "${root}/usr/share/metainfo/app.hourglen.Hourglen.metainfo.xml")

# The icons are the sizes their folders say.
foreach(size 16 22 24 32 48 64 128 256 512)
    file(READ "${root}/usr/share/icons/hicolor/${size}x${size}/apps/hourglen.png" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 w)
    string(SUBSTRING "${header}" 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    if(NOT w EQUAL size OR NOT h EQUAL size)
        message(FATAL_ERROR "the ${size}x${size} icon is ${w}x${h}")
    endif()
endforeach()

# The manual pages are whole, and render without complaint where man is at hand.
find_program(man man)
foreach(page hourglen hourglen-cli)
    set(file "${root}/usr/share/man/man1/${page}.1.gz")
    run(gzip -t "${file}")
    if(man)
        run(env MANWIDTH=80 ${man} --warnings -l "${file}")
        if(NOT err STREQUAL "")
            message(FATAL_ERROR "man warns about ${page}(1):\n${err}")
        endif()
    endif()
endforeach()

run(bash -n "${root}/usr/share/bash-completion/completions/hourglen-cli")
file(READ "${root}/usr/share/doc/hourglen/copyright" copyright)
foreach(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "License: OFL-1.1"
             "The Inter Project Authors" "The Fraunces Project Authors")
    string(FIND "${copyright}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the copyright file lacks \"${text}\"")
    endif()
endforeach()

# The changelog is the release notes, this release first.
run(gzip -cd "${root}/usr/share/doc/hourglen/changelog.gz")
if(NOT out MATCHES "^hourglen \\(${VERSION}\\) unstable; urgency=medium\n")
    message(FATAL_ERROR "the changelog does not start with this release:\n${out}")
endif()

# Debian's own checks of a package find nothing to warn about.
find_program(lintian lintian)
if(NOT lintian)
    message(FATAL_ERROR "lintian is missing: scripts/install-deps installs it")
endif()
execute_process(COMMAND ${lintian} --fail-on error,warning "${deb}" RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian reports (${result}):\n${out}${err}")
endif()

file(REMOVE_RECURSE "${WORK}")
