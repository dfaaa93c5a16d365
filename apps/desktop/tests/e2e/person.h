// One person of the end-to-end test, as if on a computer of their own: a home folder and XDG
// folders, an X server, a D-Bus session with an unlocked keyring, a microphone and a speaker
// (null sinks on the session's PulseAudio server), and the real orvix-desktop started there with
// the layout dump switched on. Driven only from outside: XTest keys and clicks, sound, links.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/layout_file.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/x_driver.h"
#include "apps/desktop/tests/support/private_x_server.h"
#include "apps/desktop/tests/support/x_input.h"

namespace desktop_test {

class Person {
 public:
  // Unlocked: gnome-keyring's secrets, unlocked, on the person's bus. Unmade: gnome-keyring's
  // secrets with no keyring made yet, as on a fresh account: the first write asks, on the
  // person's screen, for the new keyring's password (gcr-prompter). None: no Secret Service
  // there; the test may put one of its own on `bus_address()`.
  enum class Keyring { Unlocked, Unmade, None };
  // Own: an X server and a D-Bus session of the person's own. Wayland: the desktop the test runs
  // in (scripts/wayland-session): the program's windows on its XWayland, its session bus (with
  // the screen-sharing portal), the keyring started there.
  enum class Desktop { Own, Wayland };

  // `name` is a lower-case word used for folders and sinks; `extra_env` goes to the program.
  Person(std::string name, const std::filesystem::path& folder,
         std::vector<std::string> extra_env = {}, Keyring keyring = Keyring::Unlocked,
         Desktop desktop = Desktop::Own);
  ~Person();
  Person(const Person&) = delete;

  // Why the person's computer could not be set up; empty when it is ready.
  [[nodiscard]] const std::string& problem() const { return problem_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::string& display() const {
    return x_server_ ? x_server_->display() : session_display_;
  }
  // The person's D-Bus session.
  [[nodiscard]] const std::string& bus_address() const { return bus_address_; }
  [[nodiscard]] const NullSink& microphone() const { return *microphone_; }
  [[nodiscard]] const NullSink& speaker() const { return *speaker_; }
  [[nodiscard]] XDriver& x() { return *x_; }
  [[nodiscard]] XInput& keys() { return *keys_; }

  // Starts the program with these arguments (after the binary).
  bool start(const std::vector<std::string>& args);
  // Whether the program still runs.
  [[nodiscard]] bool running();
  // Starts the program a second time with `link`, as the system does for a clicked link: it
  // hands the link to the running program and ends.
  bool open_link(const std::string& link);
  // Opens `link` with xdg-open, as a click in a browser or a mail does: the person's desktop
  // names the program (its desktop entry, as scripts/register-links writes it) the handler of
  // orvix:// links, and xdg-open starts it with the link. False when xdg-open failed.
  bool xdg_open(const std::string& link);
  // Ends the program (SIGTERM, the program's own quit).
  void stop();
  // Waits for the program to end by itself; its exit status (128 + the signal when a signal
  // ended it), or none when it still runs after `limit`.
  [[nodiscard]] std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    return program_.wait(limit);
  }
  // The program's process id; -1 before start().
  [[nodiscard]] pid_t program_pid() const { return program_.pid(); }

  [[nodiscard]] std::vector<LaidOutWindow> windows() const { return read_layout(dump_); }
  // Waits for a window whose view type contains `view` and that shows element `id` (any
  // element when empty); none on time-out.
  std::optional<LaidOutWindow> wait_for(const std::string& view, const std::string& id,
                                        std::chrono::milliseconds limit);
  // Waits until no window shows element `id`; false on time-out.
  bool wait_until_gone(const std::string& view, const std::string& id,
                       std::chrono::milliseconds limit);
  // Clicks the middle of the visible part of element `id` in a window of `view`, waiting for it
  // first; false when it did not appear within `limit`.
  bool click(const std::string& view, const std::string& id,
             std::chrono::milliseconds limit = std::chrono::milliseconds(10000),
             std::optional<std::uint64_t> index = {});
  // The person's X server goes away under the running program, as when their desktop session
  // ends or the display server crashes: it is killed, after hanging for `hung_for` (its clients
  // wait for answers meanwhile). The test's own X connections to it are closed first.
  void lose_display(std::chrono::milliseconds hung_for = std::chrono::milliseconds(0));
  // A new X server (on a display number of its own) for the next start of the program; the
  // test's X connections reach it. False when it did not start.
  bool new_display();
  // Saves a picture of the person's screen.
  bool screenshot(const std::filesystem::path& png);
  // The program's store (local.json in its data folder).
  [[nodiscard]] std::filesystem::path store() const {
    return folder_ / "config" / "Orvix" / "local.json";
  }
  // The program's own log file (it logs there when its standard error is not a terminal).
  [[nodiscard]] std::filesystem::path log() const {
    return folder_ / "state" / "Orvix" / "Logs" / "orvix.log";
  }

 private:
  [[nodiscard]] std::vector<std::string> environment() const;
  // Opens the test's XTest connections to the person's X server.
  bool connect_to_display();
  // gnome-keyring's secrets on the person's bus, unlocked or with no keyring made yet; sets
  // `problem_` when it fails.
  void start_keyring(Keyring keyring);

  std::string name_;
  std::filesystem::path folder_;
  std::filesystem::path dump_;
  std::filesystem::path program_log_;
  std::vector<std::string> extra_env_;
  // WAYLAND_DISPLAY, XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP of the Wayland desktop.
  std::vector<std::string> wayland_env_;
  std::string problem_;
  std::unique_ptr<PrivateXServer> x_server_;  // null on the Wayland desktop
  std::string session_display_;               // the Wayland desktop's XWayland
  ChildProcess bus_;
  std::string bus_address_;
  ChildProcess keyring_;
  std::unique_ptr<NullSink> microphone_;
  std::unique_ptr<NullSink> speaker_;
  std::unique_ptr<XDriver> x_;
  std::unique_ptr<XInput> keys_;
  ChildProcess program_;
};

}  // namespace desktop_test
