# Install rules. Included from the top-level CMakeLists.txt after every
# subfolder, so the program targets exist when they are built at all.
#
# Layout under the prefix (GNUInstallDirs):
#   bin/vorlix, bin/vorlix-search
#   share/applications/org.vorlix.Vorlix.desktop
#   share/icons/hicolor/scalable/apps/org.vorlix.Vorlix.svg
#   share/man/man1/vorlix-search.1.gz
#   share/vorlix/sample.gba     (found from bin/ as ../share/vorlix/sample.gba)
#   share/vorlix/sample-lorom.sfc, .tbl, .cfg, sample-gb.gb, .cfg, sample-nes.nes, .cfg,
#   sample-split.nes, sample-relative.bin, sample-scaled.bin, each with its .cfg,
#   sample-text.gba
#   share/doc/vorlix/README.md  (the guide)
# On Windows the programs, the sample and the README share one folder, the
# top of the zip's.

set(VORLIX_APP_ID org.vorlix.Vorlix)

if(WIN32)
    set(VORLIX_PROGRAM_INSTALL_DIR .)
    set(VORLIX_DATA_INSTALL_DIR .)
else()
    set(VORLIX_PROGRAM_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
    set(VORLIX_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/vorlix)
endif()

foreach(program vorlix vorlix-search)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${VORLIX_PROGRAM_INSTALL_DIR})
    endif()
endforeach()
install(FILES ${VORLIX_SAMPLE_FILE} ${VORLIX_BANKED_SAMPLE_FILES} DESTINATION ${VORLIX_DATA_INSTALL_DIR})

if(UNIX AND NOT APPLE)
    if(TARGET vorlix)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/${VORLIX_APP_ID}.desktop
                DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
        # The icon goes under the desktop entry's id, the name the entry asks for.
        install(FILES ${PROJECT_SOURCE_DIR}/resources/vorlix.svg
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
                RENAME ${VORLIX_APP_ID}.svg)
    endif()

    if(TARGET vorlix-search AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
        # The page's list of options is made from the option table by a
        # program of the build (under the emulator in a cross build), so
        # that it says what --help says. Debian keeps manual pages compressed.
        set(VORLIX_MAN_TEMPLATE ${PROJECT_SOURCE_DIR}/docs/vorlix-search.1)
        set(VORLIX_MAN_PAGE ${PROJECT_BINARY_DIR}/man/vorlix-search.1)
        add_custom_command(
            OUTPUT ${VORLIX_MAN_PAGE}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND vorlix-manual-page ${VORLIX_MAN_TEMPLATE} ${VORLIX_MAN_PAGE}
            DEPENDS vorlix-manual-page ${VORLIX_MAN_TEMPLATE}
            COMMENT "Making the manual page")
        find_program(VORLIX_GZIP gzip)
        if(VORLIX_GZIP)
            set(VORLIX_MAN_GZ ${PROJECT_BINARY_DIR}/man/vorlix-search.1.gz)
            add_custom_command(
                OUTPUT ${VORLIX_MAN_GZ}
                COMMAND ${VORLIX_GZIP} -9 -n -c ${VORLIX_MAN_PAGE} > ${VORLIX_MAN_GZ}
                DEPENDS ${VORLIX_MAN_PAGE}
                COMMENT "Compressing the manual page")
            add_custom_target(vorlix_man ALL DEPENDS ${VORLIX_MAN_GZ})
            install(FILES ${VORLIX_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        else()
            add_custom_target(vorlix_man ALL DEPENDS ${VORLIX_MAN_PAGE})
            install(FILES ${VORLIX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        endif()
    endif()
endif()

if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
else()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorlix)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
