/*
 * Runs a gnome-keyring-daemon on a private D-Bus bus, with its files in a temporary folder, and
 * can lock its default collection. The constructor goes step by step and returns at the first
 * failure. address_ is filled in only at the very end, once the daemon owns the Secret Service
 * name, so an empty address_ means there is no usable keyring. The destructor cleans up whatever
 * had been made by then, going by pid_ and folder_.
 */
#include "platform/linux/tests/private_keyring.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace orvix_linux::testing_support {
namespace {

constexpr char kSecrets[] = "org.freedesktop.secrets";
constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kServiceInterface[] = "org.freedesktop.Secret.Service";

// Opens a new connection on each call, which the caller must release; null if the bus cannot be
// reached.
GDBusConnection* connect(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Calls `method` of the Secret Service; the reply, or null.
GVariant* call_service(GDBusConnection* bus, const char* method, GVariant* parameters) {
  // The call takes over the floating parameters, so callers pass a fresh g_variant_new result and
  // release only the reply. It gives up after 5 s.
  return g_dbus_connection_call_sync(bus, kSecrets, kServicePath, kServiceInterface, method,
                                     parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                     nullptr);
}

bool has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      nullptr);
  // A bus that does not answer counts as having no owner, so the constructor's loop simply tries
  // again.
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
  if (bus_.address().empty()) return;
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char folder[] = "/tmp/orvix-keyring.XXXXXX";
  if (!mkdtemp(folder)) return;
  // Set right after the folder exists, so the destructor removes it whichever later step fails.
  folder_ = folder;
  std::filesystem::create_directories(folder_ + "/run");
  std::filesystem::create_directories(folder_ + "/data");
  // The XDG rules ask for a runtime directory that only its owner can enter.
  std::filesystem::permissions(folder_ + "/run", std::filesystem::perms::owner_all);

  // The daemon gets a new environment instead of the test's own: with bus, home and data folder
  // all replaced, it does not find the user's keyring. PATH alone is carried over.
  std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
                                  "XDG_RUNTIME_DIR=" + folder_ + "/run",
                                  "XDG_DATA_HOME=" + folder_ + "/data", "HOME=" + folder_};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not change from here until the daemon
  // is spawned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                        nullptr};

  int password[2];
  // With close-on-exec the daemon keeps only the copy made on its standard input. If it inherited
  // the write end too, it would never see the end of the password.
  if (pipe2(password, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, password[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned =
      posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(password[0]);
  if (spawned != 0) {
    // After a failed spawn the value of pid_ is not defined; -1 keeps the destructor from
    // signalling another process.
    pid_ = -1;
    close(password[1]);
    return;
  }
  constexpr char kPassword[] = "orvix-private-keyring";
  // One byte less than the array, so the terminating zero does not become part of the password.
  const bool written = write(password[1], kPassword, sizeof kPassword - 1) ==
                       static_cast<ssize_t>(sizeof kPassword - 1);
  // Closing the write end gives the daemon its end of input, which marks the password as complete.
  close(password[1]);
  if (!written) return;

  GDBusConnection* bus = connect(bus_.address());
  if (bus == nullptr) return;
  bool up = false;
  // Up to 500 rounds of 20 ms, about 10 s, until the daemon has taken the name.
  for (int i = 0; i < 500 && !(up = has_owner(bus, kSecrets)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  g_object_unref(bus);
  if (up) address_ = bus_.address();
}

PrivateKeyring::~PrivateKeyring() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure it has stopped writing before its folder is deleted.
    waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

bool PrivateKeyring::lock_default_collection() {
  if (address_.empty()) return false;
  GDBusConnection* bus = connect(address_);
  if (bus == nullptr) return false;
  bool locked = false;
  if (GVariant* alias = call_service(bus, "ReadAlias", g_variant_new("(s)", "default"))) {
    const gchar* collection = nullptr;
    // collection points into alias, so alias is released only after the Lock call has used it.
    g_variant_get(alias, "(&o)", &collection);
    const gchar* objects[] = {collection, nullptr};
    if (GVariant* reply = call_service(bus, "Lock", g_variant_new("(^ao)", objects))) {
      // Locked at once: the collections locked, and no prompt ("/") to go through first.
      GVariant* done = nullptr;
      const gchar* prompt = nullptr;
      // done is a reference of its own and must be released; prompt only points into reply, so it
      // is compared before reply goes.
      g_variant_get(reply, "(@ao&o)", &done, &prompt);
      locked = g_variant_n_children(done) == 1 && std::string(prompt) == "/";
      g_variant_unref(done);
      g_variant_unref(reply);
    }
    g_variant_unref(alias);
  }
  g_object_unref(bus);
  return locked;
}

}  // namespace orvix_linux::testing_support
