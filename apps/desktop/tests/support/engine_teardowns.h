// The teardown threads of the call engines this test program starts, counted in one place so
// that the program waits for them when its tests end: one still running at exit outlives the
// libraries it uses, whose exit-time clean-up frees what its threads still hold.
//
//   auto engine = call::start_engine_for_call({.connector = ...,
//                                              .teardowns = desktop_test::engine_teardowns()});
#pragma once

#include <memory>

#include "core/call/detached_thread.h"

namespace desktop_test {

[[nodiscard]] const std::shared_ptr<orvix_core::call::DetachedThreads>& engine_teardowns();

}  // namespace desktop_test
