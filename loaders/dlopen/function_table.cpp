/*
 * Opens a set of shared libraries and looks up functions in them as one all-or-nothing step.
 * open_and_find() opens every file, lets the caller's `find` ask for addresses, and closes
 * everything again if a needed name was not found.
 */
#include "loaders/dlopen/function_table.h"

#include <dlfcn.h>

namespace orvix_dlopen {

std::string Sentences::say(const LoadFailure& failure) const {
  std::string text = failure.kind == LoadFailure::Kind::kNotOpened ? not_opened : missing_functions;
  // Only the first "{}" is filled; braces inside the detail are left alone.
  if (const auto at = text.find("{}"); at != std::string::npos) {
    text.replace(at, 2, failure.detail);
  }
  return text;
}

std::expected<std::vector<void*>, LoadFailure> open_libraries(
    const std::vector<std::string>& names) {
  std::vector<void*> handles;
  for (const auto& name : names) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();  // read before dlclose, which may overwrite it
      LoadFailure failure{LoadFailure::Kind::kNotOpened, why != nullptr ? why : name};
      close_libraries(handles);
      return std::unexpected(std::move(failure));
    }
    handles.push_back(handle);
  }
  return handles;
}

void close_libraries(std::vector<void*>& handles) {
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) dlclose(*it);
  handles.clear();
}

void* FunctionFinder::address(const char* name, std::size_t library, bool needed) {
  void* found = library < handles_.size() ? dlsym(handles_[library], name) : nullptr;
  // Noting names instead of stopping lets one failure list them all, such as "curl_url,
  // curl_url_set".
  if (found == nullptr && needed) missing_ += (missing_.empty() ? "" : ", ") + std::string(name);
  return found;
}

std::expected<std::vector<void*>, LoadFailure> open_and_find(
    const std::vector<std::string>& names, const std::function<void(FunctionFinder&)>& find) {
  auto handles = open_libraries(names);
  if (!handles) return handles;
  FunctionFinder finder(*handles);
  find(finder);
  if (!finder.missing().empty()) {
    // Addresses that `find` already stored point into these libraries, so load_table() resets its
    // table after this failure.
    close_libraries(*handles);
    return std::unexpected(LoadFailure{LoadFailure::Kind::kMissingFunctions, finder.missing()});
  }
  return handles;
}

}  // namespace orvix_dlopen
