// The Shell: the one application-state entity of the desktop program.
//
// Usage (any main-thread code after set-up):
//   kit::Entity<Shell> shell = global_shell(app);
//   app.update(shell, [](Shell& s, kit::Context<Shell>& cx) { s.notice_text.clear(); cx.notify();
//   });
//
// It holds the loaded store, the service session, the signed-in account, the pending sign-in,
// the current call and the calls around it, the main window and the counters that keep
// asynchronous answers in order. It owns no window and renders nothing: views observe it and
// render again when it notifies. Set-up creates exactly one and keeps it in `GlobalShell`; it
// lives until the process ends. Main thread only, changed only inside updates of its entity;
// tasks hold a weak handle and a copy of the session, never a reference into it.
#pragma once

#include "apps/desktop/src/state/shell/session.h"
#include "core/store/service_records.h"
#include "core/store/store.h"
#include "core/store/store_file.h"
#include "core/store/store_lock.h"
#include "core/store/store_writer.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window_handle.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class App;
}

namespace orvix_desktop::call {
struct Call;
}

namespace orvix_desktop::shell {

// A sign-in the user still has to complete; `target` is the room to join once signed in.
struct SignInRequest {
  std::optional<std::string> target;
  bool operator==(const SignInRequest&) const = default;
};

// A call the Shell keeps, with its subscription to the call's events; dropping the slot ends
// the subscription.
struct CallSlot {
  kit::Entity<call::Call> call;
  kit::Subscription subscription;
};

struct Shell {
  // The signed-in account as the service last returned it.
  std::optional<orvix_core::store::Principal> principal;
  // A sign-in still to complete: while present, the sign-in window is open or about to open.
  std::optional<SignInRequest> sign_in_request;
  // The one-line notice of the main window. Not saved.
  std::string notice_text;
  // Why changes are not being saved (the store could not be read, another Orvix holds the data
  // folder, a save failed). Shown above `notice_text`, which never replaces it; it goes when
  // its cause ends (the next save succeeds) or when the person dismisses the notices. Not saved.
  std::string store_notice;
  // The account request's failure text while it is the notice: the next account fetch that
  // succeeds clears the notice only then, and leaves any other notice standing. Not saved.
  std::string account_failure_notice;
  // The room to join once the account has a display name after a sign-in with a target.
  std::optional<std::string> join_after_sign_in;
  // The service session; request tasks get a copy.
  Session session;
  // The persisted state (with its never-written rooms revision).
  orvix_core::store::Store store;

  std::optional<CallSlot> current_call;
  // A call on hold while the user is in another one.
  std::optional<CallSlot> held_call;
  // Calls neither current nor on hold that have not reported their end yet.
  std::vector<CallSlot> ending_calls;
  // Room id -> the latest time a poke into it was reported over. Not saved.
  std::map<std::string, std::uint64_t> poke_over;

  // The delayed save (spawn_shell_task); replacing it cancels the older one.
  std::optional<kit::TaskHandle<void>> pending_save;
  std::uint64_t sign_in_count = 0;
  std::uint64_t room_create_seq = 0;
  bool creating_room = false;
  // The main (home) window while it is open.
  std::optional<kit::AnyWindowHandle> main_window;
  bool main_window_opening = false;
  bool needs_name = false;
  bool quitting = false;
  std::uint64_t request_seq = 0;
  std::uint64_t applied_seq = 0;

  // Where save_store writes "local.json"; none while it is being read, when no data folder
  // could be named, when the stored file could not be read or when another program holds the
  // data folder.
  std::optional<std::filesystem::path> store_file;
  // "local.json" while this program holds its folder but has not read it yet: at start, while
  // it is read off the main thread, or after a read that failed until a later one succeeds
  // (store_loading.h). A save asked for meanwhile waits in `save_held`.
  std::optional<std::filesystem::path> store_file_to_read;
  // The read at start has not ended yet: `store` holds only what this run changed.
  bool store_loading = false;
  bool save_held = false;
  // The read of "local.json" and its retries (store_loading.h); dropping it ends them.
  std::optional<kit::TaskHandle<void>> store_read;
  // Writes the snapshots save_store hands over, on a thread of its own (store_saves.h); made by
  // the first save to `store_file`.
  std::unique_ptr<orvix_core::store::StoreWriter> store_writer;
  // Takes each outcome of the writer back to the main thread; set by set-up.
  std::function<void(orvix_core::store::StoreWriter::Outcome)> on_store_saved;
  // This program's hold on the data folder while it may write there.
  std::shared_ptr<orvix_core::store::StoreLock> store_lock;
  // The sign-in window while it is open: its closing ends the pending sign-in request.
  std::optional<kit::WindowId> sign_in_window;
};

// The global that holds the Shell; set once by set-up and never changed.
struct GlobalShell {
  kit::Entity<Shell> shell;
};

// A new strong handle of the Shell. A missing global is fatal (set-up always sets it first).
[[nodiscard]] kit::Entity<Shell> global_shell(kit::App& app);

// The start of the notice shown when a save fails; the reason follows.
inline constexpr const char* kCouldNotSaveChangesText = "Your changes could not be saved: ";
// The notice shown when the stored file could not be read; the reason follows.
inline constexpr const char* kCouldNotReadStoreText =
    "Your saved rooms and history could not be read and will not be saved over: ";
// What the home window's lists show until the stored file has been read.
inline constexpr const char* kLoadingStoreText = "Loading your rooms and history…";
// The notice shown when another running Orvix holds the data folder.
inline constexpr const char* kStoreInUseText =
    "Orvix is already running for this data folder; changes made here will not be saved.";
// The notice shown when the data folder cannot be written: "Orvix can't write to <folder>:
// <reason>", the reason in the system's words ("read-only file system").
[[nodiscard]] std::string cannot_write_folder_text(const std::filesystem::path& folder,
                                                   std::string_view reason);

// Hands a snapshot of the store to the writer of "local.json" and returns at once; the writing
// runs on the writer's thread (store_saves.h). While the file is still to be read the save
// waits for the read; while quitting it returns once written. A failure is logged as "saving {path}: {error}" and shown as the store
// notice `kCouldNotSaveChangesText` followed by the reason; a save that succeeds takes that
// notice away again.
void save_store(Shell& shell);

// The person dismissed the notices: both lines go until something sets them again.
void dismiss_notices(Shell& shell);

}  // namespace orvix_desktop::shell
