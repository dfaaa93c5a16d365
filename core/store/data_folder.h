#pragma once

// Where the desktop keeps its files. The environment is read through `EnvLookup` so that
// tests can give their own; `process_env` reads the process environment.
//
// The data folder: `ORVIX_DATA_DIR`, else `YANTCALL_DATA_DIR` (a variable set to an empty
// value counts as set, and its value is taken as it stands), else "Orvix" under
// `$XDG_CONFIG_HOME`, else under `$HOME/.config`. Pure functions of the lookup; any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvix_core::store {

// Gives the value of an environment variable, or none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

[[nodiscard]] std::optional<std::string> process_env(const char* name);

// The first of `name` and `legacy_name` that is set.
[[nodiscard]] std::optional<std::string> env_with_legacy(const EnvLookup& env, const char* name,
                                                         const char* legacy_name);

// The data folder given by `ORVIX_DATA_DIR` or its legacy twin, if either is set.
[[nodiscard]] std::optional<std::filesystem::path> data_dir_override(const EnvLookup& env);

// "Orvix" under the user's configuration folder (`$XDG_CONFIG_HOME` when it is an absolute
// path, else `$HOME/.config`), or none when neither can be named.
[[nodiscard]] std::optional<std::filesystem::path> app_config_dir(const EnvLookup& env);

// The path of "local.json", or none when no data folder can be named. Creates nothing.
[[nodiscard]] std::optional<std::filesystem::path> store_path(const EnvLookup& env);
[[nodiscard]] std::optional<std::filesystem::path> store_path();

}  // namespace orvix_core::store
