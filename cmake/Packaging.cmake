# The Debian package: `cmake --build <build> --target package`, or `cpack` in
# the build folder, writes korvala_<version>_<architecture>.deb there.
# dpkg-shlibdeps finds the Qt and C++ runtime libraries the program links; the
# rest is loaded at run time and must be named here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvala)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvala")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Petri nets and weighted graph calculations")
set(KORVALA_PACKAGE_MAINTAINER "Korvala developers <korvala@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVALA_PACKAGE_MAINTAINER}")
# The summary above is the synopsis line; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvala builds a Petri net from a short text description (places,
transitions, input arcs with inhibitor arcs, output arcs and an initial
marking) and runs it one transition at a time, one sweep over all
transitions, or sweep after sweep until no transition is open.
A second window computes the weighted medians of a graph and its minimum
spanning tree by Kruskal's method. The user interface is in Russian.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The desktop entry is written while installing, from the install prefix: with
# DESTDIR staging that prefix is the final /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins and data loaded at run time: the SVG icon engine, the Russian texts of
# the standard buttons and dialogs, the window font. xdg-open shows the help page;
# a sans-serif desktop font keeps menus and dialogs readable on bare systems.
# libxml2 reads PNML files, in the window and in korvala-batch; libgvc lays out the drawings;
# GLPK solves the linear programs of the structure analyses.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, libgvc6, qt6-translations-l10n, fonts-liberation2, libxml2, libglpk40")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "www-browser")

include(CPack)
