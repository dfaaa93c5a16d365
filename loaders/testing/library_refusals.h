#pragma once

// For tests of libraries the program opens only when first needed: a file that is not there,
// and a library that is there but is not the one asked for (zlib), are each refused with a
// sentence that names what is wrong, and what opened is closed again.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "loaders/testing/library_in_process.h"

namespace orvix_testing {

// `try_open(file)` loads the library's table from `file` for a look; `missing` is a file that
// is not installed, `not_loaded` the words that say so, `function` one the table needs.
template <class TryOpen>
void expect_missing_and_wrong_refused(TryOpen try_open, const std::string& missing,
                                      const std::string& not_loaded, const std::string& function) {
  const std::optional<std::string> absent = try_open(missing);
  ASSERT_TRUE(absent.has_value());
  EXPECT_NE(absent->find(not_loaded), std::string::npos) << *absent;
  EXPECT_NE(absent->find(missing), std::string::npos) << *absent;

  ASSERT_FALSE(library_in_process("libz.so"));
  const std::optional<std::string> wrong = try_open("libz.so.1");
  ASSERT_TRUE(wrong.has_value());
  EXPECT_NE(wrong->find("lacks functions"), std::string::npos) << *wrong;
  EXPECT_NE(wrong->find(function), std::string::npos) << *wrong;
  EXPECT_FALSE(library_in_process("libz.so"));
}

}  // namespace orvix_testing
