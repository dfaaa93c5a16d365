// Which microphone and which speakers the platform audio device uses, and what became of them.
//
//   auto& choice = PulseDeviceChoice::instance();
//   choice.choose(AudioDirection::Capture, "alsa_input.usb-…");   // none: the system default
//   auto watch = choice.watch([](const AudioDeviceReport& r) { ... });  // reports, any thread
//
// One per process, as the platform device is. A choice reaches the running stream at once: it
// ends its run and opens the chosen device (a call in progress switches without leaving). A
// chosen device that cannot be opened, or goes away, is replaced by the system default, which
// is reported once; `devices_changed` (the device lists changed) has a direction that runs on
// the default instead of its choice, or on nothing, try its choice again. Thread-safe. Watchers
// and wakers are called under the choice's lock (one removed is never called again): they must
// not block nor call back into the choice. Reports come on the audio device's own threads,
// outside its 10 ms frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace brenthal {

enum class AudioDirection : std::uint8_t { Capture, Playout };

struct AudioDeviceReport {
  enum class Kind : std::uint8_t {
    Opened,          // `device` (none: the system default) records or plays
    MovedToDefault,  // `device` could not be opened or went away; the system default is used
    CannotOpen,      // not even the system default could be opened: nothing records or plays
  };
  AudioDirection direction = AudioDirection::Capture;
  Kind kind = Kind::Opened;
  std::optional<std::string> device;
};

class PulseDeviceChoice {
 public:
  using Watcher = std::function<void(const AudioDeviceReport&)>;
  // Woken (any thread, no lock held) when a direction should reopen its stream.
  using Waker = std::function<void(AudioDirection)>;

  [[nodiscard]] static PulseDeviceChoice& instance();

  // The device a direction should open next; none: the system default.
  [[nodiscard]] std::optional<std::string> chosen(AudioDirection direction) const;
  // Sets the choice; a changed one wakes the streams of that direction.
  void choose(AudioDirection direction, std::optional<std::string> device);
  // The devices came or went: a direction that is not on its choice tries it again.
  void devices_changed();

  // Reports from now until the returned id is passed to `unwatch`.
  [[nodiscard]] std::uint64_t watch(Watcher watcher);
  void unwatch(std::uint64_t id);
  [[nodiscard]] std::uint64_t add_waker(Waker waker);
  void remove_waker(std::uint64_t id);

  // For the audio device: what a direction's stream did. Remembers whether it runs on its
  // choice, and hands the report to every watcher.
  void report(const AudioDeviceReport& report);

 private:
  void wake(AudioDirection direction);
  // A callback kept under a new id, and its removal.
  template <class Callback>
  std::uint64_t add(std::map<std::uint64_t, Callback>& callbacks, Callback callback);
  template <class Callback>
  void remove(std::map<std::uint64_t, Callback>& callbacks, std::uint64_t id);

  mutable std::mutex mutex_;
  std::optional<std::string> chosen_[2];  // guarded by mutex_
  bool off_choice_[2] = {false, false};   // guarded by mutex_: on the default, or on nothing
  std::uint64_t next_id_ = 1;             // guarded by mutex_
  std::map<std::uint64_t, Watcher> watchers_;  // guarded by mutex_
  std::map<std::uint64_t, Waker> wakers_;      // guarded by mutex_
};

}  // namespace brenthal
