// What a loader answers about the libraries of its table, the same for every loader: each
// loader's header gives its `library()`, and code that starts work needing the libraries asks
// it first.
//
//   if (const auto& why = orvix_jpeg::library().load_error()) return std::unexpected(*why);
//
// The answers come from the loader's orvix_dlopen::ProcessTable (function_table.h), which
// `kProcessLibrary<Table>` there turns into one of these.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvix_dlopen {

struct ProcessLibrary {
  // Opens the libraries once for the process, from whichever thread asks first; none when they
  // are there, else a sentence that names what is missing.
  const std::optional<std::string>& (*load_error)();

  // Whether the libraries are open already (without opening them).
  bool (*loaded)();

  // Opens `names` in the place of the table's libraries, in its order, and finds every function
  // of the table there, for a look only: none when all are there, else the sentence that
  // load_error() would give. Nothing stays open either way.
  std::optional<std::string> (*try_open)(const std::vector<std::string>& names);
};

}  // namespace orvix_dlopen
