// An owner invites a second person through the room-access window; that person's own desktop
// (the real program on an X server of its own, signed in through the keyring) opens the room
// and joins its call, and the owner's window then lists them among the room's people.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

#include "apps/desktop/src/credentials/credential_targets.h"
#include "apps/desktop/tests/account/account_fixture.h"
#include "apps/desktop/tests/account/devserver.h"
#include "apps/desktop/tests/account/private_x_server.h"
#include "apps/desktop/tests/account/x_keyboard.h"
#include "apps/desktop/tests/rooms/room_access_support.h"
#include "platform/linux/credentials/secret_service_credential_store.h"

// POSIX leaves it to the program to declare environ.
extern char** environ;

namespace orvix_desktop::rooms {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The program as a child process with its own data folder and display.
class Desktop {
 public:
  // Starts the binary named by ORVIX_DESKTOP_BIN with this process's environment, except for three
  // variables that are replaced. If the variable is unset or the spawn fails, pid_ stays or
  // becomes -1 and started() is false.
  Desktop(std::vector<std::string> args, const std::filesystem::path& data,
          const std::string& display) {
    const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
    if (!bin) return;
    args.insert(args.begin(), bin);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // The inherited entries are dropped, not just followed by new ones, because a lookup
      // commonly stops at the first match. The "=" in each prefix keeps the match to the whole
      // name: WAYLAND_DISPLAY=... passes through.
      if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("ORVIX_DATA_DIR=") ||
          entry.starts_with("DISPLAY=")) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("ORVIX_DATA_DIR=" + data.string());
    env.push_back("DISPLAY=" + display);
    // These arrays point into the strings of args and env, so neither vector may change between
    // here and the spawn. Both lists must end in a null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn reports failure by its return value and may leave the pid unspecified, hence the
    // reset to -1.
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  // Asks the program to end, polls for up to 5 s (50 times 100 ms), then kills it. Each path waits
  // for the child, so no zombie is left. The guard matters: kill with -1 would signal every
  // process this user may signal.
  ~Desktop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(100ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and reap the same pid twice. This also rules out moving, so the test
  // builds the object in place with emplace.
  Desktop(const Desktop&) = delete;
  // Tells that the spawn succeeded, not that the program is still running.
  [[nodiscard]] bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class RoomAccessInvite : public orvix_desktop::testing::AccountFixture {
 protected:
  struct Account {
    std::string token;
    std::string id;
  };
  // Signs up by the server's two steps: request a code for the address, then verify it with the id
  // from the first answer. A refused step returns an empty Account, which the test detects by its
  // empty token. The name is set afterwards with the new token.
  Account account(desktop_test::Devserver& d, const std::string& email, const std::string& name) {
    auto asked =
        d.request(d.service() + "/api/auth/request", "POST", json{{"email", email}}.dump());
    if (!asked || asked->first != 200) return {};
    const std::string id = json::parse(asked->second).at("id");
    auto verified = d.request(d.service() + "/api/auth/verify", "POST",
                              json{{"id", id}, {"code", d.code_for(email).value_or("")}}.dump());
    if (!verified || verified->first != 200) return {};
    const json answer = json::parse(verified->second);
    Account out{answer.at("token"), answer.at("principal").at("id")};
    (void)d.request(d.service() + "/api/auth/me", "PATCH", json{{"name", name}}.dump(), out.token);
    return out;
  }
};

TEST_F(RoomAccessInvite, AnOwnerInvitesASecondDesktopWhichThenJoins) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || !std::getenv("ORVIX_TEST_KEYRING")) {
    GTEST_SKIP() << "needs the test session of scripts/run-tests (X and the keyring)";
  }
  // The process id keeps runs at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-room-invite-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "bo");
  desktop_test::Devserver devserver(folder / "devserver.log");
  ASSERT_TRUE(devserver.running());
  const Account ann = account(devserver, "ann@example.com", "Ann Lee");
  const Account bo = account(devserver, "bo@example.com", "Bo Berg");
  ASSERT_FALSE(ann.token.empty());
  ASSERT_FALSE(bo.token.empty());

  // Ann's desktop: a new room, and an invitation to Bo's address, through the window.
  set_up(Session{.server = devserver.service(),
                 .web = devserver.service(),
                 .name = "Ann",
                 .token = ann.token});
  // The shell is given Ann's principal directly, as this process never goes through a sign-in
  // window.
  app.update(global_shell(app), [&](Shell& s, kit::Context<Shell>& cx) {
    s.principal = orvix_core::store::Principal{.id = ann.id, .name = "Ann Lee", .kind = "user"};
    cx.notify();
  });
  open_room_access_window(app, std::nullopt);
  settle();
  testing::RoomAccessDriver window(app, windows, testing::room_access_windows(app).at(0));
  // Each press starts work that ends later; pumping until busy drops keeps the next check from
  // reading the state before the answer.
  auto idle = [&] { return pump_until([&] { return !window.view().state.busy; }); };
  type_into(window.view().room_name_input, "Planning");
  ASSERT_TRUE(window.press("create"));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(window.view().state.room_id);
  const std::string room = *window.view().state.room_id;
  type_into(window.view().email_input, "bo@example.com");
  ASSERT_TRUE(window.press("member-invite"));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(window.shows("Invitation sent to bo@example.com"));
  ASSERT_TRUE(window.shows("Not accepted yet"));

  // Bo's desktop, signed in through the keyring, opens the room's link.
  setenv("ORVIX_DATA_DIR", (folder / "bo").c_str(), 1);
  // Worked out while ORVIX_DATA_DIR names Bo's folder, the same value his program is started with,
  // so that both arrive at the same keyring entry. The variable is then removed from this process
  // again.
  const std::string target = credentials::session_credential_target(devserver.service());
  unsetenv("ORVIX_DATA_DIR");
  orvix_linux::credentials::SecretServiceCredentialStore keyring;
  ASSERT_TRUE(keyring.write(target, bo.token));
  desktop_test::PrivateXServer xserver;
  ASSERT_TRUE(xserver.running());
  // Declared after the X server and the development server, so an early return ends the program
  // before either of them. Being optional, it can also be ended by hand before the folder is
  // removed.
  std::optional<Desktop> desktop;
  desktop.emplace(std::vector<std::string>{"--server", devserver.service(), "--room", room},
                  folder / "bo", xserver.display());
  ASSERT_TRUE(desktop->started());

  // Bo is in the room's call on the media server...
  bool joined = false;
  // Polls the room as Ann every 200 ms for up to 40 s; a failed request is simply tried again.
  for (const auto until = std::chrono::steady_clock::now() + 40s;
       !joined && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(200ms);
    auto detail =
        devserver.request(devserver.service() + "/api/rooms/" + room, "GET", {}, ann.token);
    if (!detail || detail->first != 200) continue;
    // A missing list reads as empty, and is_array covers one that is present but null.
    const json people = json::parse(detail->second).value("people", json::array());
    joined = people.is_array() &&
             std::ranges::any_of(people, [&](const json& p) { return p.value("id", "") == bo.id; });
  }
  ASSERT_TRUE(joined) << "Bo's desktop did not join the room's call";

  // ...and Ann's window lists Bo as a member, the invitation used.
  ASSERT_TRUE(window.press("refresh"));
  // The list is only renewed by this refresh, so checking before it ends could still find the
  // pending invitation.
  ASSERT_TRUE(idle());
  EXPECT_TRUE(window.shows("Bo Berg"));
  EXPECT_FALSE(window.shows("Not accepted yet"));
  EXPECT_TRUE(window.view().state.detail->people &&
              std::ranges::any_of(*window.view().state.detail->people,
                                  [&](const auto& p) { return p.id == bo.id; }));
  (void)keyring.remove(target);
  desktop.reset();  // it saves its store as it ends
  // Reached only when no assertion stopped the test, so a run that stopped early keeps its folder
  // and the server's log.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvix_desktop::rooms
