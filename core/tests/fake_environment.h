// Environment variables as a test gives them: a lookup, as the store's and the models' folder
// choices take one, that answers from a map instead of the process's environment.
//
//   EXPECT_EQ(store_path(env_of({{"HOME", "/h"}})), "/h/.config/Orvix/local.json");
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/store/data_folder.h"

namespace orvix_core::test {

// A lookup that gives each variable's value in `values`, and none for the others.
inline store::EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace orvix_core::test
