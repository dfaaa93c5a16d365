# The Debian package of the program, made from a built tree with `cpack -G DEB` in it:
# orvix-desktop_VERSION_amd64.deb. Its Depends come from dpkg-shlibdeps on the stripped program,
# plus what it opens or loads by name at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvix-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvix desktop developers")
set(CPACK_PACKAGE_CONTACT
    "Orvix desktop developers <maintainers@users.noreply.c-seed-8c3c19a6.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice and video calls for small groups")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Orvix is a desktop client for small-group voice and video calls on X11."
  "A person signs in with a code sent by e-mail, keeps rooms, joins calls"
  "from a link, talks, shows the camera and the screen, and follows the"
  "call in a floating widget or in the call window."
  "."
  "Calls are transcribed on the user's own computer, and past calls with"
  "their transcripts are kept in a local history.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded or started by name: the fonts the UI draws with, Qt's X11 platform plugin, the SVG icon
# plugin, and xdg-open for links and files.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, qt6-qpa-plugins, libqt6svg6, xdg-utils")
# A keyring keeps the sign-in between runs; the English recogniser model reads Debian's
# pocketsphinx model files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, pocketsphinx-en-us")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
