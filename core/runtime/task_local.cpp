/*
 * Keeps one set pointer per thread, which a scope object swaps in and back out.
 */
#include "core/runtime/task_local.h"

namespace orvix_core::runtime {
namespace {

thread_local TaskSetCore* t_current_set = nullptr;

}  // namespace

TaskSetCore* current_task_set_core() { return t_current_set; }

namespace detail {

// Saving the old value lets scopes nest.
ScopedTaskLocal::ScopedTaskLocal(TaskSetCore* set) : previous_(t_current_set) {
  t_current_set = set;
}

ScopedTaskLocal::~ScopedTaskLocal() { t_current_set = previous_; }

}  // namespace detail
}  // namespace orvix_core::runtime
