# `cpack -G DEB` in the build folder (`make package`) makes the Debian
# package; its library dependencies are computed by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "Vorlix developers")
set(CPACK_PACKAGE_CONTACT "Vorlix developers <maintainers@vorlix.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME vorlix-${PROJECT_VERSION}-windows-x86_64)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    # The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
    # The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Vorlix walks the string starts of a text block of a file, such as a game
cartridge image, and lists the file offset of every pointer to each of them
in a pointer block, under a chosen pointer encoding: 1 to 4 bytes, a
reference value, byte order, stride and gap.

The package holds the window (vorlix), the command line (vorlix-search)
and a small sample cartridge.")
    if(TARGET vorlix)
        # Loaded by Qt at run time, so dpkg-shlibdeps cannot see them: the
        # platform plugins that open the window. (The SVG plugins that draw
        # its icons come with libqt6svg6, which the window links.)
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
        set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
    endif()
endif()

include(CPack)
