/*
 * Gives one person of a test a computer of their own (folders, display, D-Bus session, keyring,
 * sound devices), runs the program there and works it through X input. The constructor's steps
 * build on each other: the display and the bus address go into environment(), which the keyring
 * and the program are then started with. A step that fails leaves its reason in problem_ and ends
 * the setup, so a test checks problem() before start(). The started program is told to dump its
 * layout to dump_, and wait_for, wait_until_gone and click poll windows() until what they look for
 * is there or their limit has passed.
 */
#include "apps/desktop/tests/e2e/person.h"

#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kKeyringPassword = "orvix-e2e-keyring";

// A variable that is set but empty counts as unset and gives the fallback.
std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// Inherited variables that would tie the program to the test's own session or folders.
bool is_private(const std::string& entry) {
  // Matched as prefixes: "HOME=" drops that one variable, while "XDG_" drops the whole family,
  // such as XDG_RUNTIME_DIR and XDG_CONFIG_HOME. environment() sets the person's own values
  // afterwards.
  for (const char* prefix :
       {"HOME=", "XDG_", "DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "ORVIX_", "YANTCALL_",
        "QT_QPA_PLATFORM=", "USER=", "PULSE_", "GNOME_KEYRING_", "SSH_AUTH_SOCK=",
        // The certificate authorities the person's computer trusts: the system's, unless the
        // test names others.
        "SSL_CERT_FILE=", "SSL_CERT_DIR=", "CURL_CA_BUNDLE="}) {
    if (entry.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

Person::Person(std::string name, const std::filesystem::path& folder,
               std::vector<std::string> extra_env, Keyring keyring, Desktop desktop)
    : name_(std::move(name)),
      folder_(folder / name_),
      dump_(folder_ / "layout.json"),
      program_log_(folder_ / "program.log"),
      extra_env_(std::move(extra_env)) {
  for (const char* sub : {"home", "config", "data", "state", "cache", "run"}) {
    std::filesystem::create_directories(folder_ / sub);
  }
  // This becomes XDG_RUNTIME_DIR, which must be open to its owner alone; programs may refuse or
  // complain about one with wider permissions.
  chmod((folder_ / "run").c_str(), 0700);
  // Here the person shares the session's display and bus. x_server_ stays null, which is how
  // lose_display and new_display know to leave the display alone.
  if (desktop == Desktop::Wayland) {
    session_display_ = env_or("DISPLAY", "");
    bus_address_ = env_or("DBUS_SESSION_BUS_ADDRESS", "");
    for (const char* variable : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"}) {
      if (const char* value = std::getenv(variable)) {
        wayland_env_.push_back(std::string(variable) + "=" + value);
      }
    }
    // The count of 3 means that each of the variables asked for above was set.
    if (session_display_.empty() || bus_address_.empty() || wayland_env_.size() != 3) {
      problem_ = "not inside the Wayland test session";
      return;
    }
  } else {
    x_server_ = std::make_unique<PrivateXServer>();
    if (!x_server_->running()) {
      problem_ = "Xvfb did not start";
      return;
    }
  }
  if (!connect_to_display()) {
    problem_ = "no XTest on the X server";
    return;
  }

  // A D-Bus session of this person's own, with gnome-keyring's secrets unlocked in it.
  if (desktop == Desktop::Own) {
    // The daemon prints its address as a line on standard output, read below; --nofork keeps it
    // the direct child that bus_ holds.
    bus_ = ChildProcess({.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                         .capture_stdout = true,
                         .log = folder_ / "dbus.log"});
    if (auto line = bus_.read_line(10s); line && !line->empty()) bus_address_ = *line;
  }
  if (bus_address_.empty()) {
    problem_ = "no D-Bus session";
    return;
  }
  // Needs bus_address_ to be set, as the keyring joins the bus named in environment().
  if (keyring != Keyring::None) start_keyring(keyring);
  if (!problem_.empty()) return;

  // The process id and the person's name keep the devices of two people, or of two test processes,
  // apart: bob in process 4211 gets "orvix_e2e_4211_bob_mic". They are made after the keyring, so
  // environment() names no sound devices while the keyring starts.
  microphone_ =
      std::make_unique<NullSink>("orvix_e2e_" + std::to_string(getpid()) + "_" + name_ + "_mic");
  speaker_ = std::make_unique<NullSink>("orvix_e2e_" + std::to_string(getpid()) + "_" + name_ +
                                        "_speaker");
  if (!microphone_->loaded() || !speaker_->loaded()) problem_ = "no PulseAudio server";
}

void Person::start_keyring(Keyring keyring) {
  if (keyring == Keyring::Unmade) {
    // The keyring's prompts are started by the bus: on this person's screen, with their folders.
    ChildProcess upload({.argv = {"dbus-update-activation-environment", "--all"},
                         .env = environment(),
                         .log = folder_ / "activation-environment.log"});
    if (upload.wait(10s) != 0) {
      problem_ = "the bus did not take the person's environment";
      return;
    }
    keyring_ = ChildProcess({.argv = {"gnome-keyring-daemon", "--foreground", "--components=secrets"},
                             .env = environment(),
                             .log = folder_ / "keyring.log"});
  } else {
    // With --unlock the daemon reads the password from standard input, so no prompt is needed. The
    // branch above leaves the option out, and the first secret stored has to ask.
    keyring_ = ChildProcess(
        {.argv = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
         .env = environment(),
         .stdin_text = kKeyringPassword,
         .log = folder_ / "keyring.log"});
  }
  // A started daemon is not yet a usable one: it is ready once it owns its name on the bus.
  // NameHasOwner only asks the bus and, unlike a call to the name itself, does not make the bus
  // start a service.
  bool has_secrets = false;
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       !has_secrets && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    std::vector<std::string> ask = {"dbus-send",
                                    "--session",
                                    "--print-reply",
                                    "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.freedesktop.secrets"};
    ChildProcess query({.argv = ask, .env = environment(), .capture_stdout = true});
    std::string answer;
    while (!query.wait(20ms)) answer += query.read_some(20ms);
    // Takes what was still in the pipe when dbus-send ended; without it a reply written just
    // before the exit could be missed.
    answer += query.read_some(0ms);
    has_secrets = answer.find("boolean true") != std::string::npos;
  }
  if (!has_secrets) problem_ = "gnome-keyring did not start";
}

// Runs before the members are destroyed, so the program ends while its display, bus and keyring
// are still there.
Person::~Person() { stop(); }

bool Person::connect_to_display() {
  x_ = std::make_unique<XDriver>(display());
  keys_ = std::make_unique<XInput>(display());
  return x_->connected() && keys_->connected();
}

// Takes the X server from under the running program, at once or after it has hung for `hung_for`.
// x_ and keys_ are null afterwards, so click needs a successful new_display first.
void Person::lose_display(std::chrono::milliseconds hung_for) {
  if (!x_server_) return;  // the Wayland desktop's stays
  // A connection of this process to a server that is gone would end the test at its next use.
  x_.reset();
  keys_.reset();
  if (hung_for.count() > 0) {
    x_server_->hang_now();
    std::this_thread::sleep_for(hung_for);
  }
  x_server_->kill_now();
}

// A program already running keeps the DISPLAY it was started with; only the next start() passes on
// the new one.
bool Person::new_display() {
  if (!x_server_) return false;  // the Wayland desktop's stays
  x_.reset();
  keys_.reset();
  x_server_ = std::make_unique<PrivateXServer>();
  return x_server_->running() && connect_to_display();
}

// Built anew at each call, so it shows the setup as far as it has come: the sound devices appear
// only once they are made.
std::vector<std::string> Person::environment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!is_private(entry)) env.push_back(entry);
  }
  const auto home = folder_ / "home";
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (folder_ / "config").string());
  env.push_back("XDG_DATA_HOME=" + (folder_ / "data").string());
  env.push_back("XDG_STATE_HOME=" + (folder_ / "state").string());
  env.push_back("XDG_CACHE_HOME=" + (folder_ / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + (folder_ / "run").string());
  env.push_back("DISPLAY=" + display());
  // Also in the Wayland session the program opens X windows, since XDriver and XInput reach it
  // through the X display.
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("USER=" + name_);
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
  // The session's sound server, reached from this person's own runtime folder.
  const std::string runtime = env_or("XDG_RUNTIME_DIR", "/run/user/" + std::to_string(getuid()));
  // The test's own runtime folder is used here, because a client would otherwise look in the
  // person's folder, where no server listens. With neither variable set, user 1000 gets
  // "unix:/run/user/1000/pulse/native".
  env.push_back("PULSE_SERVER=" + env_or("PULSE_SERVER", "unix:" + runtime + "/pulse/native"));
  // HOME and XDG_CONFIG_HOME now point elsewhere, so a client would not find the server's cookie
  // by itself. The first file that exists is taken; the second path helps when XDG_CONFIG_HOME is
  // set but the cookie is under HOME.
  for (const auto& cookie :
       {std::filesystem::path(
            env_or("XDG_CONFIG_HOME", env_or("HOME", "/nonexistent") + "/.config")) /
            "pulse/cookie",
        std::filesystem::path(env_or("HOME", "/nonexistent")) / ".config/pulse/cookie"}) {
    if (std::filesystem::exists(cookie)) {
      env.push_back("PULSE_COOKIE=" + cookie.string());
      break;
    }
  }
  // What a test plays into the microphone's sink comes out of its monitor, which the program
  // records from as its default source.
  if (microphone_) env.push_back("PULSE_SOURCE=" + microphone_->monitor());
  if (speaker_) env.push_back("PULSE_SINK=" + speaker_->name());
  env.push_back("ORVIX_LAYOUT_DUMP=" + dump_.string());
  // The test's media server is on this machine, which may have no interface but loopback.
  env.push_back("ORVIX_LOOPBACK_CANDIDATES=1");
  // Puts back the XDG_ variables of the Wayland session that is_private filtered out above.
  for (const auto& e : wayland_env_) env.push_back(e);
  for (const auto& e : extra_env_) env.push_back(e);
  return env;
}

// True means only that the process was started; use wait_for to learn that a window is up.
bool Person::start(const std::vector<std::string>& args) {
  const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
  if (!bin) return false;
  std::vector<std::string> argv = {bin};
  argv.insert(argv.end(), args.begin(), args.end());
  // What an earlier run laid out must not answer for this one.
  std::filesystem::remove(dump_);
  program_ = ChildProcess({.argv = argv, .env = environment(), .log = program_log_});
  return program_.started();
}

// A wait of 0 ms only asks: no result means the program has not ended yet.
bool Person::running() { return program_.started() && !program_.wait(0ms); }

// Runs the program a second time with the link as its one argument, on the same folders, display
// and bus. program_ still stands for the first one.
bool Person::open_link(const std::string& link) {
  const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
  if (!bin) return false;
  return run_to_end(
      {.argv = {bin, link}, .env = environment(), .log = folder_ / "link-handover.log"}, 15s);
}

// Opens the link as another application would: writes a desktop entry into the person's data
// folder, indexes it, makes it the default for both schemes, then calls xdg-open. Any step that
// fails or overruns its time gives false.
bool Person::xdg_open(const std::string& link) {
  const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
  if (!bin) return false;
  auto env = environment();
  // Only this person's folders and the system's: the handler found is the one written here.
  env.push_back("XDG_DATA_DIRS=/usr/share");
  env.push_back("XDG_CONFIG_DIRS=/etc/xdg");
  const auto apps = folder_ / "data" / "applications";
  std::filesystem::create_directories(apps);
  std::ifstream entry(std::filesystem::path(ORVIX_SOURCE_DIR) / "apps/desktop/packaging" /
                      "orvix-desktop.desktop");
  std::ofstream written(apps / "orvix-desktop-dev.desktop", std::ios::trunc);
  for (std::string line; std::getline(entry, line);) {
    // As scripts/register-links writes it: a plain path as it is (xdg-open without a desktop
    // takes the first word of Exec literally), any other quoted as the desktop-entry rules ask.
    if (line.starts_with("Exec=")) {
      const std::string path = bin;
      const bool plain = std::ranges::all_of(path, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
               c == '-' || c == '+';
      });
      // Quotes, backslashes, backticks and dollar signs keep a special meaning inside double
      // quotes, so each gets a backslash. "/opt/a b/app" has a space, is not plain, and gives
      // Exec="/opt/a b/app" %u.
      std::string quoted;
      for (const char c : path) {
        if (c == '\\' || c == '"' || c == '`' || c == '$') quoted += '\\';
        quoted += c;
      }
      line = "Exec=" + (plain ? path : "\"" + quoted + "\"") + " %u";
    }
    written << line << "\n";
  }
  // Closed before the tools run, as text still in the stream's buffer would be missing from the
  // file they read.
  written.close();
  if (!run_to_end({.argv = {"update-desktop-database", "-q", apps.string()},
                   .env = env,
                   .log = folder_ / "xdg-mime.log"},
                  15s)) {
    return false;
  }
  for (const char* scheme : {"x-scheme-handler/orvix", "x-scheme-handler/yantcall"}) {
    if (!run_to_end({.argv = {"xdg-mime", "default", "orvix-desktop-dev.desktop", scheme},
                     .env = env,
                     .log = folder_ / "xdg-mime.log"},
                    15s)) {
      return false;
    }
  }
  return run_to_end({.argv = {"xdg-open", link}, .env = env, .log = folder_ / "xdg-open.log"},
                    30s);
}

// Ends the program alone. The folders, bus and keyring stay, so a later start() finds what this
// run saved.
void Person::stop() { program_.stop(10s); }

// `view` may be any part of the window's view name, and an empty `id` asks for the window alone.
// The windows are looked at before the time is, so a limit of 0 still checks once. The result is a
// copy, a picture of that moment which does not follow later layouts.
std::optional<LaidOutWindow> Person::wait_for(const std::string& view, const std::string& id,
                                              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (auto& w : windows()) {
      if (w.view.find(view) != std::string::npos && (id.empty() || w.has(id))) return w;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

// No windows at all also counts as gone, so wait for the view to appear before waiting for it to
// go.
bool Person::wait_until_gone(const std::string& view, const std::string& id,
                             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool seen = false;
    for (auto& w : windows()) {
      if (w.view.find(view) != std::string::npos && (id.empty() || w.has(id))) seen = true;
    }
    if (!seen) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

bool Person::click(const std::string& view, const std::string& id, std::chrono::milliseconds limit,
                   std::optional<std::uint64_t> index) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (auto& w : windows()) {
      if (w.view.find(view) == std::string::npos) continue;
      const LaidOutElement* e = w.find(id, index);
      if (!e) continue;
      // Aims at the middle of the visible part, as the middle of the whole element may be clipped
      // away. Layout units become window pixels by the scale: visible x 100 and width 40 give 120,
      // which at scale 2 is pixel 240.
      const float cx = e->visible.x + e->visible.width / 2;
      const float cy = e->visible.y + e->visible.height / 2;
      auto at = x_->to_screen(w.native, static_cast<float>(cx * w.scale),
                              static_cast<float>(cy * w.scale));
      // With no screen position for the window, the next match or the next round is tried until
      // the limit.
      if (!at) continue;
      x_->focus(w.native);
      x_->click(at->first, at->second);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

bool Person::screenshot(const std::filesystem::path& png) {
  if (!x_) return false;
  ScreenPixels screen = x_->grab_screen();
  if (screen.pixels.empty()) return false;
  std::filesystem::create_directories(png.parent_path());
  // QImage does not copy these pixels, so `screen` must live until save() returns. Each row is
  // width * 4 bytes, one 32-bit value a pixel.
  const QImage image(reinterpret_cast<const uchar*>(screen.pixels.data()), screen.width,
                     screen.height, screen.width * 4, QImage::Format_RGB32);
  return image.save(QString::fromStdString(png.string()));
}

}  // namespace desktop_test
