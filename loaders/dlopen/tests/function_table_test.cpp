#include "loaders/dlopen/function_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loaders/testing/library_in_process.h"

namespace orvix_dlopen {
namespace {

using orvix_testing::library_in_process;

// libz stands in for a library of the program: it is on every machine and nothing here
// loads it otherwise.
struct ZlibTable {
  const char* (*zlibVersion)() = nullptr;
  const char* (*not_in_zlib)() = nullptr;
  unsigned long (*crc32)(unsigned long, const unsigned char*, unsigned) = nullptr;
  const char* (*also_not_in_zlib)() = nullptr;

  // A function of libz, one that no library has, one asked of a second library that was not
  // opened, and one the table can do without.
  void find(FunctionFinder& finder) {
    finder.find(zlibVersion, "zlibVersion");
    finder.find(not_in_zlib, "orvix_not_in_zlib");
    finder.find(crc32, "crc32", 1);
    finder.find_if_there(also_not_in_zlib, "orvix_also_not_in_zlib");
  }

  static constexpr Sentences kSentences{
      .not_opened = "libz could not be loaded ({}).",
      .missing_functions = "libz lacks {}.",
  };
};

TEST(FunctionTable, EveryMissingFunctionIsNamedAndNothingStaysOpen) {
  ASSERT_FALSE(library_in_process("libz.so"));
  const Loaded<ZlibTable> loaded = load_table<ZlibTable>({"libz.so.1"});
  EXPECT_EQ(loaded.error, "libz lacks orvix_not_in_zlib, crc32.");
  EXPECT_EQ(loaded.table.zlibVersion, nullptr);  // nothing of a table that cannot be used
  EXPECT_TRUE(loaded.handles.empty());
  EXPECT_FALSE(library_in_process("libz.so"));
}

// A table whose only missing functions are ones it can do without: it loads, with those null.
struct ZlibWithoutExtrasTable {
  const char* (*zlibVersion)() = nullptr;
  const char* (*not_in_zlib)() = nullptr;
  unsigned long (*crc32)(unsigned long, const unsigned char*, unsigned) = nullptr;

  void find(FunctionFinder& finder) {
    finder.find(zlibVersion, "zlibVersion");
    finder.find_if_there(not_in_zlib, "orvix_not_in_zlib");
    finder.find_if_there(crc32, "crc32");
  }

  static constexpr Sentences kSentences = ZlibTable::kSentences;
};

TEST(FunctionTable, AFunctionItCanDoWithoutIsNullWhenMissingAndFoundWhenThere) {
  Loaded<ZlibWithoutExtrasTable> loaded = load_table<ZlibWithoutExtrasTable>({"libz.so.1"});
  EXPECT_EQ(loaded.error, std::nullopt);
  EXPECT_NE(loaded.table.zlibVersion, nullptr);
  EXPECT_EQ(loaded.table.not_in_zlib, nullptr);
  ASSERT_NE(loaded.table.crc32, nullptr);
  EXPECT_EQ(loaded.table.crc32(0, nullptr, 0), 0u);
  close_libraries(loaded.handles);
}

TEST(FunctionTable, ALibraryThatDoesNotOpenIsNamedAndThoseBeforeItAreClosed) {
  ASSERT_FALSE(library_in_process("libz.so"));
  const auto opened = open_libraries({"libz.so.1", "libz.so.0-not-installed"});
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind, LoadFailure::Kind::kNotOpened);
  const std::string said = ZlibTable::kSentences.say(opened.error());
  EXPECT_EQ(said.rfind("libz could not be loaded (", 0), 0u) << said;
  EXPECT_NE(said.find("libz.so.0-not-installed"), std::string::npos) << said;
  EXPECT_FALSE(library_in_process("libz.so"));
}

}  // namespace
}  // namespace orvix_dlopen
