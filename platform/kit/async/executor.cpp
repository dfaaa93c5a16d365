/*
 * Keeps one executor pointer per thread, so a thread that set none reads null.
 */
#include "platform/kit/async/executor.h"

namespace kit {
namespace {

thread_local Executor* t_current_executor = nullptr;

}  // namespace

Executor* current_executor() { return t_current_executor; }

void set_current_executor(Executor* executor) { t_current_executor = executor; }

}  // namespace kit
