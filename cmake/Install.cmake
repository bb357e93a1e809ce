# What `cmake --install build --prefix P` puts under P (/usr/local by
# default, /usr in the Debian package):
#
#   bin/quavermill, bin/quavermill-render
#   share/quavermill/patches/        the factory bank, which the program only reads
#   share/applications/<id>.desktop  the menu entry
#   share/icons/hicolor/NxN/apps/<id>.png
#   share/metainfo/<id>.metainfo.xml
#   share/man/man1/quavermill.1.gz, quavermill-render.1.gz
#   lib/lv2/quavermill.lv2/          (src/lv2/CMakeLists.txt)
#
# The folders are fixed rather than taken from GNUInstallDirs: an installed
# program recognises itself by ../share/quavermill/ beside its executable's
# folder and takes its factory bank from there (src/app/working_folder.h).

# The reverse-DNS id of the project's address, quavermill.example.org; it
# names the desktop entry, the icon and the AppStream component.
set(QUAVERMILL_APP_ID org.example.quavermill)
install(TARGETS quavermill quavermill-render RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/patches/ DESTINATION share/quavermill/patches
        FILES_MATCHING PATTERN "*.json")

install(FILES ${CMAKE_SOURCE_DIR}/data/${QUAVERMILL_APP_ID}.desktop DESTINATION share/applications)

# The 128 x 128 picture is the window icon itself; tools/make-icon draws the
# other sizes from the same description.
install(FILES ${CMAKE_SOURCE_DIR}/assets/icon.png DESTINATION share/icons/hicolor/128x128/apps
        RENAME ${QUAVERMILL_APP_ID}.png)
foreach(size 16 24 32 48 64 256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME ${QUAVERMILL_APP_ID}.png)
endforeach()

set(QUAVERMILL_DATA_DIR ${CMAKE_BINARY_DIR}/data)
configure_file(${CMAKE_SOURCE_DIR}/data/${QUAVERMILL_APP_ID}.metainfo.xml.in
               ${QUAVERMILL_DATA_DIR}/${QUAVERMILL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${QUAVERMILL_DATA_DIR}/${QUAVERMILL_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# Manual pages, with the version and date filled in, compressed as Debian
# installs them (gzip -n: no name or time stamp, so that a rebuild gives the
# same bytes).
set(manual_pages "")
foreach(page quavermill quavermill-render)
  set(text ${QUAVERMILL_DATA_DIR}/man/${page}.1)
  configure_file(${CMAKE_SOURCE_DIR}/data/man/${page}.1.in ${text} @ONLY)
  add_custom_command(OUTPUT ${text}.gz
    COMMAND gzip -9 -n -k -f ${text}
    COMMAND ${CMAKE_COMMAND} -E touch ${text}.gz
    DEPENDS ${text}
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND manual_pages ${text}.gz)
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION share/man/man1)
