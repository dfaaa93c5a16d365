/*
 * Turns a caught exception into the error that a task's joiner receives.
 */
#include "core/runtime/task.h"

#include <boost/system/system_error.hpp>

namespace orvix_core::runtime::detail {

TaskError error_from_exception(std::exception_ptr error, bool aborted) {
  // Checked first, so whatever an aborted body throws while unwinding counts as cancelled.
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
