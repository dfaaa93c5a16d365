#include "loaders/ffmpeg/h264_probe.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <set>
#include <string>

#include "loaders/ffmpeg/ffmpeg_library.h"

namespace orvix_ffmpeg {
namespace {

std::set<std::string> libraries_in_process() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// Libraries behind libavcodec allocate in their constructors and never free it; unloaded, that
// memory is reported as leaked by the sanitizer's check at exit. So a sanitized build keeps what
// the comparison below opens, as the program itself does.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCloseAfterComparing = false;
#else
constexpr bool kCloseAfterComparing = true;
#endif

// Each in a process of its own, so that nothing has opened FFmpeg before. Opening libavcodec here
// and closing it again leaves libraries behind (libx265 where FFmpeg is built with it).
TEST(H264Probe, TheAnswerLeavesNoLibraryInTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto before = libraries_in_process();
        const bool has = has_h264_decoder();
        if (libraries_in_process() != before) std::exit(1);
        if (library().loaded()) std::exit(2);
        if (has != probe_h264_here(kCloseAfterComparing)) std::exit(3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(H264Probe, AChildProcessAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto answer = probe_h264_in_child();
        if (!answer) std::exit(1);
        if (*answer != probe_h264_here(kCloseAfterComparing)) std::exit(2);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvix_ffmpeg
