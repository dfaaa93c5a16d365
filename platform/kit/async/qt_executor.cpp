/*
 * Runs closures on two routes: main-thread work travels as Qt events and timers bound to context_,
 * while background work waits in a mutex-guarded queue that the pool threads drain. A background
 * closure brings its result back by calling post(). run_until pumps the first route in a nested
 * loop and records its condition and deadline in active_wait_, so that finish_waiting can carry on
 * the same wait from deeper in the stack.
 */
#include "platform/kit/async/qt_executor.h"

#include <pthread.h>

#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "platform/kit/async/main_thread.h"

namespace kit {

QtExecutor::QtExecutor(int background_threads) : context_(std::make_unique<QObject>()) {
  for (int i = 0; i < background_threads; ++i) {
    threads_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "kit-background");
      background_loop();
    });
  }
}

QtExecutor::~QtExecutor() {
  {
    // The flag changes under the lock so that a worker about to sleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    background_.clear();
  }
  wake_.notify_all();
  // Joined while context_ still exists, since a closure being run may yet call post().
  for (auto& thread : threads_) thread.join();
  context_.reset();  // deletes the timers it parents
}

void QtExecutor::post(std::function<void()> fn) {
  // Queued even when called on the main thread, so fn does not run inside the caller.
  QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

Executor::TimerId QtExecutor::post_after(Duration delay, std::function<void()> fn) {
  KIT_DCHECK_MAIN_THREAD();
  const TimerId id = next_timer_++;
  auto* timer = new QTimer(context_.get());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, timer, fn = std::move(fn)] {
    // The entry goes first, so fn cancelling its own id finds nothing; deletion is deferred
    // because the timer is still emitting its signal.
    timers_.erase(id);
    timer->deleteLater();
    fn();
  });
  // Rounded up so that the delay is not cut short: 1.2 ms becomes 2 ms, and a negative delay
  // becomes 0.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
  timer->start(static_cast<int>(ms.count()));
  timers_.emplace(id, timer);
  return id;
}

void QtExecutor::cancel_timer(TimerId id) {
  KIT_DCHECK_MAIN_THREAD();
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

void QtExecutor::post_background(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    background_.push_back(std::move(fn));
  }
  wake_.notify_one();
}

void QtExecutor::background_loop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !background_.empty(); });
      if (stopping_) return;
      fn = std::move(background_.front());
      background_.pop_front();
    }
    // Run outside the lock, so long work does not hold up the queue.
    fn();
  }
}

namespace {

// Delivers posted work, without Qt's event loop, until `done` or `deadline`.
bool deliver_posted_until(const std::function<bool()>& done,
                          std::chrono::steady_clock::time_point deadline) {
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::sendPostedEvents();
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace

void QtExecutor::finish_waiting() {
  KIT_DCHECK_MAIN_THREAD();
  if (active_wait_ != nullptr) deliver_posted_until(active_wait_->done, active_wait_->deadline);
}

bool QtExecutor::run_until(const std::function<bool()>& done, Duration limit) {
  KIT_DCHECK_MAIN_THREAD();
  Wait wait{done, std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit)};
  // Waits can nest; the outer one is put back on return, so active_wait_ does not point into a
  // finished call.
  Wait* const outer = std::exchange(active_wait_, &wait);
  struct Restore {
    Wait*& slot;
    Wait* outer;
    ~Restore() { slot = outer; }
  } restore{active_wait_, outer};
  if (window_system_gone_) return deliver_posted_until(done, wait.deadline);
  QElapsedTimer elapsed;
  elapsed.start();
  const auto limit_ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  // A short repeating timer wakes the wait below so that the limit is honoured.
  QTimer tick;
  tick.start(5);
  while (!done() && elapsed.elapsed() < limit_ms) {
    // Posted work and timers run; the user's input waits until the loop returns.
    QCoreApplication::processEvents(
        QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return done();
}

}  // namespace kit
