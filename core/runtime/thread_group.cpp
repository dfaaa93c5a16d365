/*
 * Tracks threads by a stop flag, which the group raises, and an ended flag, which the thread
 * raises last. Ended threads are joined at the next start(), so the list does not keep growing.
 * Once closed, the group takes no more threads.
 */
#include "core/runtime/thread_group.h"

#include <algorithm>

namespace orvix_core::runtime {

ThreadGroup::~ThreadGroup() {
  for (auto& member : members_) {
    // Destroying a std::thread that is still joinable would terminate the process.
    if (member.thread.joinable()) member.thread.detach();
  }
}

bool ThreadGroup::start(std::shared_ptr<std::atomic<bool>> stop,
                        std::move_only_function<void()> body) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  join_ended();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([body = std::move(body), ended]() mutable {
    body();
    body = nullptr;  // what it held goes before the thread counts as ended
    ended->store(true);
  });
  members_.push_back({std::move(stop), std::move(ended), std::move(thread)});
  return true;
}

void ThreadGroup::join_ended() {
  std::erase_if(members_, [](Member& member) {
    // The flag is set after the body is gone, so the join under the lock is brief.
    if (!member.ended->load()) return false;
    member.thread.join();
    return true;
  });
}

std::size_t ThreadGroup::running() {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(members_, [](const Member& member) { return !member.ended->load(); }));
}

void ThreadGroup::stop_all() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& member : members_) member.stop->store(true);
}

void ThreadGroup::stop_and_join() {
  std::vector<Member> members;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Swapped out so the joins run without the lock; running() reports 0 from here on.
    members.swap(members_);
  }
  for (auto& member : members) member.stop->store(true);
  for (auto& member : members) {
    if (member.thread.joinable()) member.thread.join();
  }
}

}  // namespace orvix_core::runtime
