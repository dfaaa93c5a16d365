/*
 * Runs the background store writer against a real file and checks which saves reach it. A call to
 * save returns a number at once, and the outcome carrying that number reaches the callback later
 * on another thread, so state shared with the callback needs a mutex. The tests call flush, or
 * destroy the writer, before they judge the final state.
 */
#include "core/store/store_writer.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/store/store_file.h"
#include "core/testing/test_folder.h"

namespace orvix_core::store {
namespace {

using orvix_core::testing::FolderFixture;
namespace fs = std::filesystem;

class StoreWriterTest : public FolderFixture {
 protected:
  StoreWriterTest() : FolderFixture("orvix-writer-test") {}

  // The store is handed over as a pointer to const, so it cannot be changed through that pointer
  // while it is being written.
  static std::shared_ptr<const Store> named(const std::string& name) {
    Store store;
    store.name = name;
    return std::make_shared<const Store>(std::move(store));
  }
  // Loads the file anew on each call, so the answer is what is on disk and not what the writer
  // holds.
  std::optional<std::string> saved_name() const {
    return load_store_from(path_(), std::chrono::system_clock::now()).store.name;
  }
  fs::path path_() const { return root_ / "local.json"; }
};

// Saves handed over while one is being written wait as one: the newest replaces the others,
// and it is the one that reaches the file.
TEST_F(StoreWriterTest, SavesDuringAWriteCoalesceIntoTheNewest) {
  // These locals are declared before the writer and so are destroyed after it. The callback refers
  // to them and may still run while the writer is being destroyed.
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::vector<std::uint64_t> written;
  StoreWriter writer(path_(), [&](StoreWriter::Outcome outcome) {
    EXPECT_TRUE(outcome.result.has_value());
    // Has to be a unique_lock, because the wait below gives up the mutex while it sleeps, and the
    // test needs that mutex to look at written and to set release.
    std::unique_lock lock(mutex);
    written.push_back(outcome.number);
    changed.notify_all();
    // Holds the writer after its first write, as a slow disk would.
    changed.wait(lock, [&] { return release; });
  });

  EXPECT_EQ(writer.save(named("one")), 1u);
  {
    std::unique_lock lock(mutex);
    // Without this wait, a later save could replace "one" before its write began, and number 1
    // might never be reported.
    changed.wait(lock, [&] { return !written.empty(); });
  }
  EXPECT_EQ(saved_name(), "one");
  EXPECT_EQ(writer.save(named("two")), 2u);
  EXPECT_EQ(writer.save(named("three")), 3u);
  EXPECT_EQ(writer.save(named("four")), 4u);
  {
    std::lock_guard lock(mutex);
    // Stays true from here on, so the callback for the next write passes its wait at once.
    release = true;
  }
  changed.notify_all();
  writer.flush();
  // Numbers count saves, not writes: 2 and 3 were replaced while the writer was held, so 4 follows
  // 1.
  EXPECT_EQ(written, (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(saved_name(), "four");
}

TEST_F(StoreWriterTest, AFailedWriteIsReportedAndTheNextOneStillRuns) {
  // A plain file takes the name the folder needs, so creating the folder fails. The temporary
  // stream closes the file at the end of this statement.
  std::ofstream(root_ / "taken") << "a file where the folder should be";
  std::vector<StoreWriter::Outcome> outcomes;
  std::mutex mutex;
  StoreWriter writer(root_ / "taken" / "local.json", [&](StoreWriter::Outcome outcome) {
    std::lock_guard lock(mutex);
    outcomes.push_back(std::move(outcome));
  });
  writer.save(named("one"));
  // The first save has to finish before the obstacle is removed; otherwise it could succeed, or be
  // replaced by the second save and leave only one outcome.
  writer.flush();
  fs::remove(root_ / "taken");
  writer.save(named("two"));
  writer.flush();

  std::lock_guard lock(mutex);
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_FALSE(outcomes[0].result.has_value());
  EXPECT_NE(outcomes[0].result.error().message.find("cannot create folder"), std::string::npos)
      << outcomes[0].result.error().message;
  EXPECT_TRUE(outcomes[1].result.has_value());
  EXPECT_EQ(
      load_store_from(root_ / "taken" / "local.json", std::chrono::system_clock::now()).store.name,
      "two");
}

// The end of the program loses nothing: what waits when the writer goes is written first.
TEST_F(StoreWriterTest, DestructionWritesWhatWaits) {
  {
    StoreWriter writer(path_(), [](StoreWriter::Outcome) {});
    // How many of the 50 saves are written one by one is left open; only the last, number 49
    // counted from zero, has to be in the file.
    for (int i = 0; i < 50; ++i) writer.save(named("edit " + std::to_string(i)));
  }
  EXPECT_EQ(saved_name(), "edit 49");
}

}  // namespace
}  // namespace orvix_core::store
