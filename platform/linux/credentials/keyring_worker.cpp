#include "platform/linux/credentials/keyring_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace orvix_linux::credentials {
namespace {

// One lock and one signal for every worker and waiter of the process: keyring calls are few.
struct Waits {
  std::mutex mutex;
  std::condition_variable changed;
};

// Never destroyed: a worker stuck in a keyring call may still use it while the process ends.
Waits& waits() {
  static Waits* const all = new Waits;
  return *all;
}

}  // namespace

struct KeyringWorker::State {
  std::deque<Job> jobs;  // guarded by the waits' lock
  bool closing = false;  // guarded by the waits' lock
};

namespace {

void work(const std::shared_ptr<KeyringWorker::State>& state) {
  pthread_setname_np(pthread_self(), "orvix-keyring");
  auto& all = waits();
  std::unique_lock lock(all.mutex);
  for (;;) {
    all.changed.wait(lock, [&] { return state->closing || !state->jobs.empty(); });
    if (state->jobs.empty()) return;
    KeyringWorker::Job job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    job.call();
    lock.lock();
    job.publish();
    all.changed.notify_all();
  }
}

}  // namespace

void KeyringWaits::stop() {
  auto& all = waits();
  {
    std::lock_guard lock(all.mutex);
    stopped_ = true;
  }
  all.changed.notify_all();
}

KeyringWorker::KeyringWorker(std::chrono::milliseconds deadline,
                             std::shared_ptr<KeyringWaits> waits)
    : deadline_(deadline), waits_(std::move(waits)), state_(std::make_shared<State>()) {
  // The thread keeps the state for as long as it runs; it is never joined.
  std::thread([state = state_] { work(state); }).detach();
}

KeyringWorker::~KeyringWorker() {
  {
    std::lock_guard lock(waits().mutex);
    state_->closing = true;
  }
  waits().changed.notify_all();
}

std::optional<CredentialError> KeyringWorker::run_job(Job job) {
  auto& all = waits();
  const auto until = std::chrono::steady_clock::now() + deadline_;
  std::unique_lock lock(all.mutex);
  const bool& stopped = waits_->stopped_;
  if (stopped) return CredentialError{CredentialError::Kind::Stopped, kKeyringStoppedText};
  auto answered = job.answered;
  state_->jobs.push_back(std::move(job));
  all.changed.notify_all();
  all.changed.wait_until(lock, until, [&] { return answered() || stopped; });
  if (answered()) return std::nullopt;
  if (stopped) return CredentialError{CredentialError::Kind::Stopped, kKeyringStoppedText};
  return CredentialError{CredentialError::Kind::NoAnswer, kKeyringNoAnswerText};
}

}  // namespace orvix_linux::credentials
