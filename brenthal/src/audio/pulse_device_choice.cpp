/*
 * Keeps the wanted device of each direction and a flag for whether its stream runs on something
 * else. choose() and devices_changed() run the wakers, while report() takes in what became of a
 * stream, updates the flag and runs the watchers. One non-recursive mutex guards all of it, so the
 * first two release it before they call wake().
 */
#include "brenthal/src/audio/pulse_device_choice.h"

namespace brenthal {
namespace {

std::size_t slot(AudioDirection direction) { return direction == AudioDirection::Capture ? 0 : 1; }

}  // namespace

PulseDeviceChoice& PulseDeviceChoice::instance() {
  static PulseDeviceChoice* const choice = new PulseDeviceChoice();  // lives as long as the process
  return *choice;
}

std::optional<std::string> PulseDeviceChoice::chosen(AudioDirection direction) const {
  std::lock_guard lock(mutex_);
  return chosen_[slot(direction)];
}

void PulseDeviceChoice::choose(AudioDirection direction, std::optional<std::string> device) {
  {
    std::lock_guard lock(mutex_);
    auto& current = chosen_[slot(direction)];
    // Choosing the same device again still wakes the direction while it is off its choice, which
    // makes it a retry; otherwise an unchanged choice disturbs nothing.
    if (current == device && !off_choice_[slot(direction)]) return;
    current = std::move(device);
  }
  wake(direction);
}

void PulseDeviceChoice::devices_changed() {
  bool off[2];
  {
    std::lock_guard lock(mutex_);
    off[0] = off_choice_[0];
    off[1] = off_choice_[1];
  }
  if (off[0]) wake(AudioDirection::Capture);
  if (off[1]) wake(AudioDirection::Playout);
}

template <class Callback>
std::uint64_t PulseDeviceChoice::add(std::map<std::uint64_t, Callback>& callbacks,
                                     Callback callback) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  callbacks.emplace(id, std::move(callback));
  return id;
}

template <class Callback>
void PulseDeviceChoice::remove(std::map<std::uint64_t, Callback>& callbacks, std::uint64_t id) {
  // Callbacks run under this same mutex, so removal waits for one in progress; afterwards the
  // caller may destroy what the callback refers to.
  std::lock_guard lock(mutex_);
  callbacks.erase(id);
}

std::uint64_t PulseDeviceChoice::watch(Watcher watcher) {
  return add(watchers_, std::move(watcher));
}

void PulseDeviceChoice::unwatch(std::uint64_t id) { remove(watchers_, id); }

std::uint64_t PulseDeviceChoice::add_waker(Waker waker) { return add(wakers_, std::move(waker)); }

void PulseDeviceChoice::remove_waker(std::uint64_t id) { remove(wakers_, id); }

// Watchers and wakers run under the lock, so that one removed is never called afterwards;
// neither calls back into the choice.
void PulseDeviceChoice::report(const AudioDeviceReport& report) {
  std::lock_guard lock(mutex_);
  const auto& chosen = chosen_[slot(report.direction)];
  // With "a" chosen, Opened "a" clears the flag; MovedToDefault, CannotOpen or Opened with another
  // device sets it, as does a late report of a device opened before the choice changed.
  off_choice_[slot(report.direction)] =
      report.kind != AudioDeviceReport::Kind::Opened || report.device != chosen;
  for (const auto& [id, watcher] : watchers_) watcher(report);
}

void PulseDeviceChoice::wake(AudioDirection direction) {
  std::lock_guard lock(mutex_);
  for (const auto& [id, waker] : wakers_) waker(direction);
}

}  // namespace brenthal
