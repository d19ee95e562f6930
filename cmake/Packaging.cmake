# The Debian package (`cpack -G DEB` in the build folder): the programs with their program folder
# under /usr/lib/tsubomi, commands in /usr/bin, menu entries and icons under /usr/share.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tsubomi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tsubomi developers")
set(CPACK_PACKAGE_CONTACT "Tsubomi developers <tsubomi@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bookkeeping for small voluntary organizations")
set(CPACK_PACKAGE_DESCRIPTION
    "Tsubomi records the receipts and payments of a fiscal year per accounting division, prepares the budget, closes the year with a settlement and prints statements, the detailed ledger and monthly totals as spreadsheet workbooks. Each organization lives in its own Firebird database; the embedded engine needs no server. Hibana sets where organization databases go; Suiren runs SQL text against them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Stated by hand rather than found by dpkg-shlibdeps, which a build machine need not have: the
# libraries the programs link, and what they load at run time — Qt's X11 platform and SVG plugins,
# the embedded database engine, the font the windows and books are drawn with, and xdg-open, which
# shows the books in the desktop's spreadsheet program.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), qt6-qpa-plugins, libqt6svg6, libfbclient2 (>= 3.0), firebird3.0-server-core, libzip4, libpugixml1v5, fonts-ipafont-gothic, xdg-utils")
# The books are shown in a spreadsheet program; Suiren's isql runs need isql-fb and a terminal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc, firebird3.0-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "x-terminal-emulator")
include(CPack)
