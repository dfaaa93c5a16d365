/*
 * Checks when FFmpeg is loaded, and that a forwarded call reaches the real library.
 */
#include "loaders/ffmpeg/ffmpeg_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "loaders/testing/library_in_process.h"

namespace orvix_ffmpeg {
namespace {

using orvix_testing::library_in_process;

// Run in a process of its own, so that no earlier test has loaded FFmpeg yet.
TEST(FfmpegLibrary, IsLoadedByTheFirstCallAndNotBefore) {
  // The threadsafe style runs the test binary afresh for the child, so the child does not inherit
  // libraries this process has opened.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (library().loaded() || library_in_process("libavcodec")) std::exit(1);
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr) std::exit(2);
        av_frame_free(&frame);
        if (!library().loaded() || !library_in_process("libavcodec.so") ||
            !library_in_process("libavformat.so")) {
          // Each exit code marks one step: 1 loaded too early, 2 no frame, 3 not loaded
          // afterwards.
          std::exit(3);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The text is FFmpeg's own, which the fallback of av_strerror() could not produce.
TEST(FfmpegLibrary, ForwardsToTheLoadedLibraries) {
  EXPECT_EQ(library().load_error(), std::nullopt);
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ASSERT_EQ(av_strerror(AVERROR_EOF, text, sizeof text), 0);
  EXPECT_STREQ(text, "End of file");
}

}  // namespace
}  // namespace orvix_ffmpeg
