#pragma once

// For tests of libraries the program opens only when first needed: whether a shared library
// whose path holds `name` is loaded in this process now.

#include <link.h>

#include <string>

namespace orvix_testing {

inline bool library_in_process(const std::string& name) {
  struct Search {
    const std::string& name;
    bool found = false;
  } search{name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (std::string(info->dlpi_name).find(s->name) != std::string::npos) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace orvix_testing
