/*
 * Works the sound server through command-line programs run as child processes: sinks are loaded
 * and unloaded with pactl, speech is written to a file, looped into a sink from a thread, and a
 * source's peak is measured from raw samples.
 */
#include "apps/desktop/tests/e2e/sound.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "apps/desktop/tests/e2e/child_process.h"

namespace desktop_test {

using namespace std::chrono_literals;

NullSink::NullSink(std::string name) : name_(std::move(name)) {
  ChildProcess load(
      {.argv = {"pactl", "load-module", "module-null-sink", "sink_name=" + name_, "rate=48000"},
       .capture_stdout = true});
  auto line = load.read_line(5s);
  // pactl prints the new module's index, which the destructor needs to unload it; after a failed
  // load `module_` stays unset and nothing is unloaded.
  if (load.wait(5s) == 0 && line && !line->empty()) module_ = *line;
}

NullSink::~NullSink() {
  if (module_) (void)run_to_end({.argv = {"pactl", "unload-module", *module_}}, 5s);
}

bool make_speech(const std::filesystem::path& wav, const std::string& text) {
  return run_to_end(
      {.argv = {"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", wav.string(), text}}, 20s);
}

SpeechLoop::SpeechLoop(std::filesystem::path wav, std::string sink)
    : thread_([this, wav = std::move(wav), sink = std::move(sink)] {
        while (playing_) {
          ChildProcess play({.argv = {"paplay", "-d", sink, wav.string()}});
          // Waits in 50 ms slices so that a cleared `playing_` is noticed in mid-file.
          while (playing_ && !play.wait(50ms)) {
          }
        }
      }) {}

SpeechLoop::~SpeechLoop() {
  // Must come before the join, which would otherwise never return.
  playing_ = false;
  thread_.join();
}

int loudest_heard(const std::string& source, std::chrono::milliseconds limit, int enough) {
  ChildProcess record({.argv = {"parec", "-d", source, "--raw", "--format=s16le", "--rate=16000",
                                "--channels=1", "--latency-msec=50"},
                       .capture_stdout = true});
  int loudest = 0;
  std::string carry;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (loudest < enough && std::chrono::steady_clock::now() < deadline) {
    carry += record.read_some(100ms);
    // A read can end inside a sample: of 5 bytes, 4 are measured and the last waits in `carry` for
    // its other half.
    const std::size_t whole = carry.size() / 2 * 2;
    for (std::size_t i = 0; i < whole; i += 2) {
      std::int16_t sample = 0;
      std::memcpy(&sample, carry.data() + i, 2);
      // As an int, -32768 becomes 32768, which 16 bits cannot hold.
      loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    carry.erase(0, whole);
  }
  return loudest;
}

}  // namespace desktop_test
