# The Debian package: `cpack -G DEB` in the build folder writes
# quavermill_<version>_amd64.deb with everything cmake/Install.cmake and the
# plugin install, under /usr. Its dependencies are those of the libraries the
# programs and the plugin link, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quavermill)
set(CPACK_PACKAGE_VERSION ${QUAVERMILL_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quavermill team")
set(CPACK_PACKAGE_CONTACT "The Quavermill team <team@quavermill.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "polyphonic subtractive software synthesizer")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs are built with debugging information; the package carries them
# without it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_VERSION ${QUAVERMILL_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quavermill.example.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description below the summary line; CPack indents it and marks
# the empty line as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quavermill plays the notes of a MIDI keyboard with eight voices, rendered as
16-bit mono sound at 48000 Hz, through JACK or the system's sound device. One
window of pixel-art panels holds two oscillators, two envelopes, two LFOs, a
filter and a master section, edited with the mouse; MIDI learn binds hardware
controllers to them, and a patch browser keeps sounds in folders, with a
factory bank of 37 patches.

The package also holds quavermill-render, which plays Standard MIDI Files
through a patch into WAV files, and the same engine as an LV2 instrument
plugin, which shows the same panels in a window of its own inside the host's.")

include(CPack)
