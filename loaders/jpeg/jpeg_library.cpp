#include "loaders/jpeg/jpeg_library.h"

// jpeglib.h takes size_t and FILE from the headers before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "loaders/dlopen/function_table.h"

namespace orvix_jpeg {
namespace {

// Every libjpeg function libyuv's decoder calls.
#define ORVIX_JPEG_FUNCTIONS(X) \
  X(jpeg_CreateDecompress)      \
  X(jpeg_abort_decompress)      \
  X(jpeg_destroy_decompress)    \
  X(jpeg_read_header)           \
  X(jpeg_read_raw_data)         \
  X(jpeg_resync_to_restart)     \
  X(jpeg_start_decompress)      \
  X(jpeg_std_error)

struct Table {
  ORVIX_JPEG_FUNCTIONS(ORVIX_DLOPEN_FIELD)

  static std::vector<std::string> libraries() { return {"libjpeg.so.62"}; }
  void find(orvix_dlopen::FunctionFinder& finder) { ORVIX_JPEG_FUNCTIONS(ORVIX_DLOPEN_FIND) }

  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened = "libjpeg could not be loaded ({}); install it to use a camera that sends "
                    "JPEG pictures.",
      .missing_functions = "The installed libjpeg lacks functions this program needs ({}); "
                           "install the libjpeg it was built with.",
  };
};

}  // namespace

const orvix_dlopen::ProcessLibrary& library() { return orvix_dlopen::kProcessLibrary<Table>; }

}  // namespace orvix_jpeg

// The libjpeg functions themselves, as libyuv sees them: each forwards to the loaded function,
// or gives libjpeg's value for a failure when it could not be loaded.
using orvix_dlopen::call;
using orvix_dlopen::call_void;
using T = orvix_jpeg::Table;

extern "C" {

void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structsize) {
  call_void(&T::jpeg_CreateDecompress, cinfo, version, structsize);
}
void jpeg_abort_decompress(j_decompress_ptr cinfo) {
  call_void(&T::jpeg_abort_decompress, cinfo);
}
void jpeg_destroy_decompress(j_decompress_ptr cinfo) {
  call_void(&T::jpeg_destroy_decompress, cinfo);
}
int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
  return call(&T::jpeg_read_header, int{JPEG_SUSPENDED}, cinfo, require_image);
}
JDIMENSION jpeg_read_raw_data(j_decompress_ptr cinfo, JSAMPIMAGE data, JDIMENSION max_lines) {
  return call(&T::jpeg_read_raw_data, JDIMENSION{0}, cinfo, data, max_lines);
}
boolean jpeg_resync_to_restart(j_decompress_ptr cinfo, int desired) {
  return call(&T::jpeg_resync_to_restart, boolean{FALSE}, cinfo, desired);
}
boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
  return call(&T::jpeg_start_decompress, boolean{FALSE}, cinfo);
}
jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
  // Without the library the manager stays as its owner made it, which is all a caller keeps.
  return call(&T::jpeg_std_error, err, err);
}

}  // extern "C"
