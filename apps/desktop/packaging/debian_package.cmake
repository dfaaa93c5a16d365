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
  "Orvix is a desktop client for small-group voice and video calls on Linux,"
  "on X11 desktops and on Wayland desktops through XWayland."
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
# plugin, xdg-open for links and files, FFmpeg's libraries (opened by their sonames when
# recording, playing or decoding H.264 starts, so dpkg-shlibdeps does not see them), and the
# other libraries opened when first used (ORVIX_OPENED_PACKAGES, cmake/OrvixDependencies.cmake).
set(_loaded_packages "")
foreach(_library avcodec avformat avutil swresample)
  string(REGEX MATCH "^[0-9]+" _major "${FFMPEG_lib${_library}_VERSION}")
  string(APPEND _loaded_packages ", lib${_library}${_major}")
endforeach()
get_property(_opened_packages GLOBAL PROPERTY ORVIX_OPENED_PACKAGES)
list(REMOVE_DUPLICATES _opened_packages)
foreach(_package ${_opened_packages})
  string(APPEND _loaded_packages ", ${_package}")
endforeach()
# The English recogniser installed with the program reads Debian's pocketsphinx model files.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-inter, qt6-qpa-plugins, libqt6svg6, xdg-utils, pocketsphinx-en-us${_loaded_packages}")
# A keyring keeps the sign-in between runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
