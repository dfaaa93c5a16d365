// Cost of starting a task and awaiting its result, alone and inside a task set (entry, strand,
// task-local executor, removal).
#include <benchmark/benchmark.h>

#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"
#include "core/runtime/testing/block_on.h"

namespace orvix_core::runtime {
namespace {

Awaitable<int> one() { co_return 1; }

Awaitable<int> spawn_and_join_many(asio::any_io_executor executor, int count, bool tracked) {
  TaskSet set(executor);
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    auto handle = tracked ? set.spawn(one()) : spawn(executor, one());
    sum += (co_await handle.join()).value();
  }
  co_return sum;
}

void BM_SpawnAndJoin(benchmark::State& state) {
  auto runtime = std::move(*Runtime::start({.name = "orvix-engine", .workers = 2}));
  const bool tracked = state.range(0) != 0;
  for (auto _ : state) {
    auto result = testing::block_on(runtime->executor(),
                                    spawn_and_join_many(runtime->executor(), 1000, tracked));
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SpawnAndJoin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvix_core::runtime
