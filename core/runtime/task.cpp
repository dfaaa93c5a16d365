#include "core/runtime/task.h"

#include <boost/system/system_error.hpp>

namespace orvix_core::runtime::detail {

void TaskStateBase::abort() {
  if (aborted_.exchange(true, std::memory_order_acq_rel)) return;
  if (!strand_ || finished()) return;
  // The signal belongs to the strand; the emit wakes the task at the point where it waits.
  asio::post(*strand_, [state = shared_from_this()]() {
    state->signal().emit(asio::cancellation_type::terminal);
  });
}

TaskError error_from_exception(std::exception_ptr error, bool aborted) {
  if (aborted) return TaskError::cancelled();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return TaskError{TaskEnd::Failed, e.what()};
  } catch (...) {
    return TaskError{TaskEnd::Failed, "task failed"};
  }
}

}  // namespace orvix_core::runtime::detail
