# The Debian package: `cpack -G DEB` in a release build (`make package` makes one in
# build/package). Its dependencies are what dpkg-shlibdeps finds the programs link.
set(CPACK_PACKAGE_NAME hourglen)
set(CPACK_PACKAGE_VENDOR "The Hourglen authors")
# Debian's synopsis is a phrase that does not start with an article.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time tracker that keeps a small ledger of where the hours went")
set(CPACK_PACKAGE_HOMEPAGE_URL "${HOURGLEN_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # hourglen_2.3.10_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HOURGLEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The package's long description, under the summary; CPack indents each line (and marks
# the empty one) as Debian wants, so the lines are kept short here.
set(CPACK_PACKAGE_DESCRIPTION "Hourglen is a time tracker that lives in the system tray. You start, pause,
switch and stop a timer on a project or task; a time check every quarter of an
hour logs the interval just passed, and an absence while a timer ran is asked
about. Entries can be edited, split and added by hand, and there are weekly
plans, totals, insights, CSV and backup exports and restore.

hourglen-cli reads the ledger and drives the timer from scripts.")

include(CPack)
