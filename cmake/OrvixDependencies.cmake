# Every third-party package the components link, found once.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# The file name a library is opened by at run time (its SONAME), for a library the program opens
# when first used instead of linking it: `name` picks it from the full paths the package's
# configuration gave. dpkg-shlibdeps does not see such a library, so the Debian package that
# holds it is kept for the package's Depends (global property ORVIX_OPENED_PACKAGES).
function(orvix_library_soname out name paths)
  foreach(path ${paths})
    get_filename_component(file ${path} NAME)
    if(file MATCHES "^lib${name}\\.so")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${path} OUTPUT_VARIABLE headers
                      RESULT_VARIABLE read ERROR_QUIET)
      if(NOT read EQUAL 0 OR NOT headers MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "no SONAME in ${path}")
      endif()
      set(soname ${CMAKE_MATCH_1})
      set(${out} ${soname} PARENT_SCOPE)
      get_filename_component(folder ${path} DIRECTORY)
      execute_process(COMMAND dpkg-query -S ${folder}/${soname}
                      OUTPUT_VARIABLE owner RESULT_VARIABLE found ERROR_QUIET)
      if(found EQUAL 0 AND owner MATCHES "^([^:,]+)")
        set_property(GLOBAL APPEND PROPERTY ORVIX_OPENED_PACKAGES ${CMAKE_MATCH_1})
      endif()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "lib${name} not found among: ${paths}")
endfunction()

find_package(Boost 1.81 REQUIRED COMPONENTS system)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Protobuf REQUIRED)
find_package(tg_owt REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg DBus)
find_package(ICU REQUIRED COMPONENTS uc i18n)

pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# GIO's headers only: the program opens GIO and libsecret when first called (loaders/gio,
# loaders/secret) and links GLib itself.
pkg_check_modules(ORVIX_GIO_HEADERS REQUIRED gio-2.0 gio-unix-2.0)
find_library(ORVIX_GLIB_LIBRARY glib-2.0 REQUIRED)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
pkg_check_modules(V4L2 REQUIRED IMPORTED_TARGET libv4l2)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shape xcb-randr)
# The X libraries the program links: Xlib, and XFixes, which Qt's cursors load anyway.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xfixes)
# The other X extensions' headers only: the program opens their libraries when first called
# (loaders/xext). Tests that drive the X server through XTest link them all (X11_EXTENSIONS).
pkg_check_modules(ORVIX_XEXT_HEADERS REQUIRED xext xrandr xtst xi xcomposite xdamage xcb-xinerama)
pkg_check_modules(X11_EXTENSIONS REQUIRED IMPORTED_TARGET x11 xext xfixes xrandr xtst xi)
# libjpeg: headers for our loader of it (loaders/jpeg), the library for tests that make JPEGs.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx)
# FFmpeg's headers only: its libraries are opened when first used (loaders/ffmpeg), never linked.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
add_library(ffmpeg_headers INTERFACE)
get_target_property(_ffmpeg_includes PkgConfig::FFMPEG INTERFACE_INCLUDE_DIRECTORIES)
if(_ffmpeg_includes)
  target_include_directories(ffmpeg_headers INTERFACE ${_ffmpeg_includes})
endif()
# Debian's sphinxbase.pc names /usr/include/sphinxbase, which does not exist (the headers live
# under the multiarch include folder): keep only the include folders that are there.
get_target_property(_sphinx_includes PkgConfig::POCKETSPHINX INTERFACE_INCLUDE_DIRECTORIES)
set(_sphinx_existing)
foreach(dir ${_sphinx_includes})
  if(EXISTS ${dir})
    list(APPEND _sphinx_existing ${dir})
  endif()
endforeach()
# pocketsphinx's headers only: the library is opened when the first decoder is made, by the
# file name (SONAME) of the one found here.
add_library(pocketsphinx_headers INTERFACE)
target_include_directories(pocketsphinx_headers INTERFACE ${_sphinx_existing})
orvix_library_soname(_pocketsphinx_soname pocketsphinx "${POCKETSPHINX_LINK_LIBRARIES}")
target_compile_definitions(pocketsphinx_headers INTERFACE
  ORVIX_POCKETSPHINX_LIBRARY="${_pocketsphinx_soname}")

if(ORVIX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVIX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# Boost.Asio with C++20 coroutines; no deprecated interfaces.
add_library(orvix_asio INTERFACE)
target_link_libraries(orvix_asio INTERFACE Boost::headers Boost::system OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
target_compile_definitions(orvix_asio INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_HAS_CO_AWAIT)

# libwebrtc as the tg_owt snapshot. Its debug checks are compiled in, and class layouts
# depend on them: every file that includes its headers needs DCHECK_ALWAYS_ON.
# Its H.264 decoder calls FFmpeg: those calls go through our loader, so the FFmpeg libraries
# tg_owt names are taken off its link line.
# Its SRTP calls go through our loader of libsrtp (loaders/srtp) the same way.
get_target_property(_owt_links tg_owt::tg_owt INTERFACE_LINK_LIBRARIES)
list(FILTER _owt_links EXCLUDE REGEX "/lib(avcodec|avformat|avutil|swscale|swresample)\\.so$")
list(FILTER _owt_links EXCLUDE REGEX "tg_owt::libsrtp")
# Its desktop portal calls GIO through our loader of GIO and GObject (loaders/gio).
list(FILTER _owt_links EXCLUDE REGEX "/lib(gio|gobject)-2\\.0\\.so$")
# Its screen capture calls the X extensions through our loader of them (loaders/xext).
list(FILTER _owt_links EXCLUDE REGEX "/lib(Xcomposite|Xdamage|Xext|Xrandr|Xtst)\\.so$")
# What was taken off comes from our loaders, named as tg_owt's own needs so that they follow it on
# every link line (a target that names a loader itself would otherwise put it before tg_owt).
set_target_properties(tg_owt::tg_owt PROPERTIES
  INTERFACE_LINK_LIBRARIES "${_owt_links};orvix_ffmpeg;orvix_srtp;orvix_gio;orvix_xext")
# Its MJPEG decoder (libyuv) calls libjpeg through our loader of it (loaders/jpeg).
set_target_properties(tg_owt::libyuv PROPERTIES INTERFACE_LINK_LIBRARIES "orvix_jpeg")
get_target_property(_srtp_library tg_owt::libsrtp INTERFACE_LINK_LIBRARIES)
orvix_library_soname(ORVIX_SRTP_SONAME srtp2 "${_srtp_library}")
add_library(orvix_webrtc INTERFACE)
target_link_libraries(orvix_webrtc INTERFACE tg_owt::tg_owt orvix_ffmpeg orvix_srtp orvix_gio orvix_xext)
target_compile_definitions(orvix_webrtc INTERFACE DCHECK_ALWAYS_ON)
