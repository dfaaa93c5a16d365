/*
 * Names the folder and path of `local.json` from environment variables, trying a later source only
 * when the earlier ones give nothing. It only builds paths and does not look at the disk.
 */
#include "core/store/data_folder.h"

#include <cstdlib>

namespace orvix_core::store {

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied at once, because a later change to the environment may invalidate the pointer.
  return std::string(value);
}

std::optional<std::string> env_with_legacy(const EnvLookup& env, const char* name,
                                           const char* legacy_name) {
  if (auto value = env(name)) return value;
  return env(legacy_name);
}

std::optional<std::filesystem::path> data_dir_override(const EnvLookup& env) {
  auto value = env_with_legacy(env, "ORVIX_DATA_DIR", "YANTCALL_DATA_DIR");
  if (!value) return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> app_config_dir(const EnvLookup& env) {
  // A relative or empty value is passed over: `XDG_CONFIG_HOME=conf` with `HOME=/home/u` gives
  // `/home/u/.config/Orvix`.
  if (auto config = env("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/') {
    return std::filesystem::path(*config) / "Orvix";
  }
  if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home) / ".config" / "Orvix";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> store_path(const EnvLookup& env) {
  // An override is the data folder itself: `/data` gives `/data/local.json`, while
  // `XDG_CONFIG_HOME=/data` gives `/data/Orvix/local.json`.
  if (auto dir = data_dir_override(env)) return *dir / "local.json";
  if (auto dir = app_config_dir(env)) return *dir / "local.json";
  return std::nullopt;
}

std::optional<std::filesystem::path> store_path() { return store_path(process_env); }

}  // namespace orvix_core::store
