// The executor of the program: closures and precise timers on the Qt main thread, background
// work on a small pool of named threads.
//
// Created on the Qt main thread after QApplication; destroyed there, which drops pending timers
// and joins the background threads (work still queued is dropped).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/kit/async/executor.h"

class QObject;
class QTimer;

namespace kit {

class QtExecutor : public Executor {
 public:
  explicit QtExecutor(int background_threads = 2);
  ~QtExecutor() override;

  TimePoint now() const override { return Clock::now(); }
  void post(std::function<void()> fn) override;
  TimerId post_after(Duration delay, std::function<void()> fn) override;
  void cancel_timer(TimerId id) override;
  void post_background(std::function<void()> fn) override;
  // With the window system gone, handles posted work only; timers wait (see below).
  bool run_until(const std::function<bool()>& done, Duration limit) override;

  // The display has gone away (display_loss.h): from now on run_until never enters Qt's event
  // loop, whose window-system source would end the process at once. It delivers posted work
  // directly instead; timers do not fire then. Main thread only.
  void lose_window_system() { window_system_gone_ = true; }
  // Goes on with the innermost run_until now running, on the same terms, until it is done or
  // its limit has passed; nothing without one. For an exit() called from inside that wait
  // once the display is gone (application.cpp). Main thread only.
  void finish_waiting();

 private:
  void background_loop();

  std::unique_ptr<QObject> context_;
  TimerId next_timer_ = 1;
  std::unordered_map<TimerId, QTimer*> timers_;
  bool window_system_gone_ = false;
  struct Wait {
    const std::function<bool()>& done;
    std::chrono::steady_clock::time_point deadline;
  };
  Wait* active_wait_ = nullptr;  // the innermost run_until

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> background_;  // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace kit
