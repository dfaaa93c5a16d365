// Every loader's libraries, asked for from files that are not them: a file that is not there,
// and a library that is there but is not the one asked for (zlib), are each refused with a
// sentence that names what is wrong, and what opened is closed again.
#include "loaders/dlopen/process_library.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "loaders/curl/curl_library.h"
#include "loaders/ffmpeg/ffmpeg_library.h"
#include "loaders/gio/gio_library.h"
#include "loaders/jpeg/jpeg_library.h"
#include "loaders/pulse/pulse_library.h"
#include "loaders/secret/secret_library.h"
#include "loaders/srtp/srtp_library.h"
#include "loaders/testing/library_in_process.h"
#include "loaders/xext/xext_library.h"

namespace orvix_dlopen {
namespace {

using orvix_testing::library_in_process;

using Names = std::vector<std::string>;

struct Refusal {
  const char* name;  // of the case
  const ProcessLibrary& (*library)();
  Names (*in_place)(const std::string& file);  // what is opened to look at `file` in its place
  const char* missing;                         // a file that is not installed
  const char* not_loaded;                      // the words that say it could not be loaded
  const char* function;                        // one the table needs, which zlib lacks
};

Names alone(const std::string& file) { return {file}; }

template <orvix_xext::Library kWhich>
const ProcessLibrary& xext() {
  return orvix_xext::library(kWhich);
}

const Refusal kRefusals[] = {
    {"curl", orvix_curl::library, alone, "libcurl.so.0-not-installed",
     "libcurl could not be loaded", "curl_easy_init"},
    // libavutil as the process opens it, then the file in the place of libswresample.
    {"ffmpeg", orvix_ffmpeg::library,
     [](const std::string& file) {
       return Names{orvix_ffmpeg::library_names().front(), file};
     },
     "libavcodec.so.0-not-installed", "FFmpeg could not be loaded", "avcodec_find_decoder"},
    // GObject first, as the process opens it, then the file in GIO's place.
    {"gio", orvix_gio::library,
     [](const std::string& file) {
       return Names{"libgobject-2.0.so.0", file};
     },
     "libgio-2.0.so.0-not-installed", "GIO could not be loaded", "g_bus_get"},
    {"jpeg", orvix_jpeg::library, alone, "libjpeg.so.62-not-installed",
     "libjpeg could not be loaded", "jpeg_std_error"},
    // Both of PulseAudio's libraries from the one file.
    {"pulse", orvix_pulse::library,
     [](const std::string& file) {
       return Names{file, file};
     },
     "libpulse.so.0-not-installed", "PulseAudio could not be loaded", "pa_simple_new"},
    {"secret", orvix_secret::library, alone, "libsecret-1.so.0-not-installed",
     "libsecret could not be loaded", "secret_value_new"},
    {"srtp", orvix_srtp::library, alone, "libsrtp2.so.0-not-installed",
     "libsrtp could not be loaded", "srtp_protect"},
    {"xcomposite", xext<orvix_xext::Library::Composite>, alone, "libXcomposite.so.0-not-installed",
     "libXcomposite could not be loaded", "XCompositeQueryExtension"},
    {"xdamage", xext<orvix_xext::Library::Damage>, alone, "libXdamage.so.0-not-installed",
     "libXdamage could not be loaded", "XDamageQueryExtension"},
    {"xi", xext<orvix_xext::Library::Input>, alone, "libXi.so.0-not-installed",
     "libXi could not be loaded", "XIQueryVersion"},
    {"xrandr", xext<orvix_xext::Library::Randr>, alone, "libXrandr.so.0-not-installed",
     "libXrandr could not be loaded", "XRRQueryExtension"},
    {"xshm", xext<orvix_xext::Library::Shm>, alone, "libXext.so.0-not-installed",
     "libXext could not be loaded", "XShmQueryVersion"},
    {"xtst", xext<orvix_xext::Library::Test>, alone, "libXtst.so.0-not-installed",
     "libXtst could not be loaded", "XTestQueryExtension"},
    {"xinerama", xext<orvix_xext::Library::Xinerama>, alone, "libxcb-xinerama.so.0-not-installed",
     "xcb-xinerama could not be loaded", "xcb_xinerama_is_active"},
};

class LoaderRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(LoaderRefusal, AMissingOrWrongLibraryIsNamedAndNothingStaysOpen) {
  const Refusal& r = GetParam();
  const ProcessLibrary& library = r.library();

  const std::optional<std::string> absent = library.try_open(r.in_place(r.missing));
  ASSERT_TRUE(absent.has_value());
  EXPECT_NE(absent->find(r.not_loaded), std::string::npos) << *absent;
  EXPECT_NE(absent->find(r.missing), std::string::npos) << *absent;

  ASSERT_FALSE(library_in_process("libz.so"));
  const std::optional<std::string> wrong = library.try_open(r.in_place("libz.so.1"));
  ASSERT_TRUE(wrong.has_value());
  EXPECT_NE(wrong->find("lacks functions"), std::string::npos) << *wrong;
  EXPECT_NE(wrong->find(r.function), std::string::npos) << *wrong;
  EXPECT_FALSE(library_in_process("libz.so"));
}

INSTANTIATE_TEST_SUITE_P(Loaders, LoaderRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvix_dlopen
