/*
 * The loader fails at once with a fixed message and creates no runtime object.
 */
#include "core/denoise/dfn_runtime.h"

namespace orvix_core::denoise {

std::expected<std::unique_ptr<DfnRuntime>, std::string> load_deepfilternet_runtime() {
  return std::unexpected(std::string("no DeepFilterNet runtime in this build"));
}

}  // namespace orvix_core::denoise
