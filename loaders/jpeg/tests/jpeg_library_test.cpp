#include "loaders/jpeg/jpeg_library.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <string>

#include "loaders/testing/library_in_process.h"

namespace orvix_jpeg {
namespace {

using orvix_testing::library_in_process;

// What a decoder does first, from a process that has not opened libjpeg yet: the first call
// opens it and fills the error manager, and a decompressor is made and destroyed with it.
// Gives 0, or the step that went wrong.
int first_decoder() {
  if (library().loaded() || library_in_process("libjpeg")) return 1;
  jpeg_error_mgr errors{};
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors);
  if (!library().loaded() || !library_in_process("libjpeg.so")) return 2;
  if (cinfo.err != &errors || errors.error_exit == nullptr) return 3;
  jpeg_create_decompress(&cinfo);
  if (cinfo.global_state == 0) return 4;
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

// In a process of its own, so that no earlier test has opened libjpeg yet.
TEST(JpegLibrary, IsLoadedByTheFirstCallAndMakesADecompressor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_decoder()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvix_jpeg
