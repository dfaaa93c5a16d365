/*
 * Builds a call engine, starts and ends calls on it, and takes it apart on a separate thread.
 * Joining and leaving change the shared state under its lock, release it, spawn a task, then lock
 * again to record the task's completion. The destructor leaves the call first, copies the recorded
 * completions, and moves the runtime to the teardown thread. There the wait for tasks comes before
 * the joining of threads, and that before the runtime's end.
 */
#include "core/call/engine.h"

#include <future>

#include "core/call/call_log.h"
#include "core/call/call_session.h"
#include "core/call/leave.h"

namespace orvix_core::call {
namespace {

// Takes the list by value so the coroutine frame owns it while suspended. The waits run one after
// another, yet the total is that of the slowest task, since the tasks progress meanwhile.
runtime::Awaitable<void> wait_all(std::vector<Completion> completions) {
  for (const auto& c : completions) co_await c.wait();
}

// On "orvix-close": the last wait for the engine's tasks, then for its threads, then the
// runtime's end. When tasks refuse to end the runtime is left behind rather than joined, and the
// threads with it (told to stop), so this thread always ends.
void run_call_teardown(std::unique_ptr<runtime::Runtime> runtime, runtime::TaskSet tasks,
                       std::shared_ptr<runtime::ThreadGroup> threads,
                       runtime::Awaitable<void> leave_tasks, runtime::SteadyClock* clock) {
  auto ended = std::make_shared<std::promise<bool>>();
  auto result = ended->get_future();
  // The lambda captures nothing: its parameters live in the coroutine frame, while captures would
  // sit in a temporary closure destroyed at the end of this statement, before the coroutine is
  // done.
  runtime::asio::co_spawn(
      runtime->executor(),
      [](runtime::Awaitable<void> leave_tasks, runtime::TaskSet tasks, runtime::SteadyClock* clock,
         std::shared_ptr<std::promise<bool>> ended) -> runtime::Awaitable<void> {
        auto leaving = leave_room_with_timeout(std::move(leave_tasks), std::move(tasks), *clock);
        const bool emptied = co_await std::move(leaving);
        ended->set_value(emptied);
      }(std::move(leave_tasks), tasks, clock, ended),
      runtime::asio::detached);
  // Blocks this thread until the coroutine, running on the runtime's workers, sets the promise. It
  // must therefore run outside those workers.
  if (result.get()) {
    // What the threads hold posts into the runtime until they have ended.
    threads->stop_and_join();
    runtime.reset();
  } else {
    threads->stop_all();
    (void)runtime.release();  // tasks that never end must not keep this thread
  }
}

}  // namespace

std::expected<std::unique_ptr<Engine>, std::string> Engine::start(EngineDeps deps) {
  auto runtime = runtime::Runtime::start({.name = "orvix-engine",
                                          .workers = 2,
                                          .blocking_name = "orvix-engine",
                                          .blocking_threads = 2});
  if (!runtime) return std::unexpected(runtime.error());
  // The sender is copied into the context and into the screen choice's callback; the single
  // receiver goes to the engine, for `take_events` to hand out.
  auto [sender, receiver] = make_event_channel();
  auto context = std::make_shared<EngineContext>(EngineContext{
      .state = std::make_shared<EngineStateCell>(),
      .events = sender,
      .tasks = runtime::TaskSet((*runtime)->executor()),
      .threads = std::make_shared<runtime::ThreadGroup>(),
      .connector = std::move(deps.connector),
      .room_options = std::move(deps.room_options),
      .clock = deps.clock ? deps.clock : &runtime::real_steady_clock(),
      .blocking = (*runtime)->blocking_executor(),
      .start_screen_share =
          deps.start_screen_share ? std::move(deps.start_screen_share) : share_main_display,
      .open_camera = std::move(deps.open_camera),
      .camera_choice = std::make_shared<camera::CameraChoice>(std::move(deps.camera)),
      .open_transcriber = std::move(deps.open_transcriber),
      .system_clock = deps.system_clock ? deps.system_clock : &runtime::real_system_clock(),
      .screen_choice = std::make_shared<screen::ScreenChoice>(
          std::move(deps.screen_choice),
          [sender](const std::string& token) { sender.send(event::ScreenChoiceKept{token}); }),
  });
  // Plain `new`, because the constructor is private and `std::make_unique` could not reach it. The
  // context took its executors from the runtime above, before the runtime is moved here.
  return std::unique_ptr<Engine>(new Engine(
      std::move(*runtime), std::move(context), std::move(receiver), std::move(deps.torn_down),
      deps.teardowns ? std::move(deps.teardowns) : std::make_shared<DetachedThreads>()));
}

Engine::Engine(std::unique_ptr<runtime::Runtime> runtime, Context context, EventReceiver events,
               std::shared_ptr<runtime::Event> torn_down,
               std::shared_ptr<DetachedThreads> teardowns)
    : runtime_(std::move(runtime)),
      context_(std::move(context)),
      events_(std::move(events)),
      torn_down_(std::move(torn_down)),
      teardowns_(std::move(teardowns)) {}

Engine::~Engine() {
  // Leaving comes first so that its own leave task is in the list `collect_tasks` copies next.
  // Everything the thread needs is then copied or moved into locals, because the engine's members
  // are gone by the time it works.
  leave_call();
  auto leave_tasks = collect_tasks();
  auto tasks = context_->tasks;
  auto threads = context_->threads;
  auto* clock = context_->clock;
  std::unique_ptr<runtime::Runtime> runtime = std::move(runtime_);
  auto started = teardowns_->start(
      kTeardownStack,
      [runtime = std::move(runtime), tasks, threads = std::move(threads),
       leave_tasks = std::move(leave_tasks), clock, torn_down = torn_down_]() mutable {
        runtime::set_current_thread_name("orvix-close");
        run_call_teardown(std::move(runtime), std::move(tasks), std::move(threads),
                          std::move(leave_tasks), clock);
        // Everything it was given has gone by now.
        if (torn_down) torn_down->set();
      });
  // Without the thread its work, the runtime included, has already been released here,
  // without waiting.
  if (!started) call_log()->warn("could not start call teardown thread: {}", started.error());
}

void Engine::init_state() {
  ORVIX_DCHECK_RUN_ON(owner_);
  auto lock = context_->state->lock();
  auto& traffic = context_->state->state().traffic;
  // A repeated call keeps the existing meter and what it has counted.
  if (!traffic) traffic.emplace();
}

bool Engine::is_known_identity(std::string_view identity) const {
  auto lock = context_->state->lock();
  return context_->state->state().own_identities.contains(std::string(identity));
}

// Not a coroutine itself: the lists are copied during the call, and the returned wait touches
// neither the engine nor its lock. With two leaves and one join recorded it waits for three
// completions; tasks added later are not covered.
runtime::Awaitable<void> Engine::collect_tasks() const {
  std::vector<Completion> pending;
  {
    auto lock = context_->state->lock();
    const EngineState& state = context_->state->state();
    pending = state.leave_tasks;
    pending.insert(pending.end(), state.join_tasks.begin(), state.join_tasks.end());
  }
  return wait_all(std::move(pending));
}

void Engine::join_room(store::JoinInfo info) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::uint64_t generation = 0;
  {
    auto lock = context_->state->lock();
    // Raised and read under one lock, so each join has its own number. From 4, this join gets 5;
    // another join makes the state 6, and the first task's 5 no longer matches.
    generation = ++context_->state->state().call_generation;
  }
  Completion joined =
      spawn_with_completion(context_->tasks, run_join_task(context_, std::move(info), generation));
  auto lock = context_->state->lock();
  EngineState& state = context_->state->state();
  // Finished joins are dropped here so the list does not grow with every rejoin; running ones stay
  // for `collect_tasks`.
  std::erase_if(state.join_tasks, [](const Completion& c) { return c.finished(); });
  state.join_tasks.push_back(std::move(joined));
}

void Engine::leave_call() {
  ORVIX_DCHECK_RUN_ON(owner_);
  TakenCall taken;
  bool metered = false;
  std::uint64_t generation = 0;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    if (state.mic_track && state.room) {
      // Nothing more is sent from here on.
      (void)state.room->local_participant().set_track_muted(state.mic_track->sid, true);
    }
    // Comes after the mute, which still needs the track and room, and before the generation and
    // meter are read, so both reflect the state as this call leaves it.
    drop_call_state(state);
    metered = state.traffic.has_value();
    generation = state.call_generation;
    std::erase_if(state.leave_tasks, [](const Completion& c) { return c.finished(); });
    // Moving the room out empties the state's pointer, so a second leave finds no room, mutes
    // nothing and makes no traffic report.
    taken.room = std::move(state.room);
    taken.audio = std::move(state.audio);
    state.local_identity.reset();
    taken.screen_share = std::move(state.screen_share);
    taken.camera = std::move(state.camera);
    taken.recording = std::move(state.recording);
    taken.transcriber = std::move(state.transcriber);
    // `std::exchange` leaves a freshly made empty value for the next call, where a plain move
    // might leave an unspecified one.
    taken.deliveries = std::exchange(state.deliveries, {});
  }
  if (taken.transcriber) taken.transcriber->close_input();
  if (taken.recording) taken.recording->raise_stop();

  std::optional<Completion> traffic;
  // A report needs both a meter and a room. It is spawned before `taken` is moved into
  // `close_call`, since it takes the room from there, and its completion is passed on to the
  // closing task.
  if (metered && taken.room) {
    traffic = spawn_with_completion(context_->tasks,
                                    send_final_traffic(context_, taken.room, generation));
  }
  Completion leave =
      spawn_with_completion(context_->tasks, close_call(context_, std::move(taken), traffic));

  auto lock = context_->state->lock();
  EngineState& state = context_->state->state();
  // Without a new report this line leaves the stored one untouched.
  if (traffic) state.traffic_report = *traffic;
  state.leave_tasks.push_back(std::move(leave));
}

}  // namespace orvix_core::call
