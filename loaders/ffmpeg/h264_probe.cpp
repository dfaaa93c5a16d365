#include "loaders/ffmpeg/h264_probe.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "loaders/dlopen/function_table.h"
#include "loaders/ffmpeg/ffmpeg_library.h"

extern char** environ;

namespace orvix_ffmpeg {
namespace {

constexpr int kHasDecoder = 0;
constexpr int kLacksDecoder = 1;

// The child's side, run by the C library with the program's arguments before main() and maybe
// before the program's static objects are built: it uses nothing but the dynamic loader and ends
// the process at once (no exit handlers, no sanitizer's leak check).
__attribute__((constructor)) void answer_h264_probe(int argc, char** argv, char** /*env*/) {
  if (argc == 2 && argv[1] != nullptr && std::strcmp(argv[1], kH264ProbeArgument) == 0) {
    _exit(probe_h264_here(/*close=*/false) ? kHasDecoder : kLacksDecoder);
  }
}

}  // namespace

bool probe_h264_here(bool close) {
  const auto& names = library_names();
  auto handles = orvix_dlopen::open_libraries({names[0], names[2]});  // libavutil, libavcodec
  if (!handles) return false;
  decltype(&::avcodec_find_decoder) find = nullptr;
  orvix_dlopen::FunctionFinder(*handles).find(find, "avcodec_find_decoder", 1);
  const bool found = find != nullptr && find(AV_CODEC_ID_H264) != nullptr;
  if (close) orvix_dlopen::close_libraries(*handles);
  return found;
}

std::optional<bool> probe_h264_in_child() {
  std::string program = "/proc/self/exe";
  std::string argument = kH264ProbeArgument;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == kHasDecoder) return true;
  if (WEXITSTATUS(status) == kLacksDecoder) return false;
  return std::nullopt;
}

}  // namespace orvix_ffmpeg
