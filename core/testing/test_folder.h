// A folder of the running test's own on disk, "<temporary folder>/<prefix>-<process id>-<test
// name>", made empty when the test starts and removed with all it holds when it ends; as a
// member of any fixture (`TestFolder`), or as the fixture a test builds on (`FolderFixture`).
//
//   class StoreFile : public orvix_core::testing::FolderFixture {
//    protected:
//     StoreFile() : FolderFixture("orvix-store-test") {}
//   };
//   TEST_F(StoreFile, …) { save_store_to(store, root_ / "local.json"); }
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace orvix_core::testing {

class TestFolder {
 public:
  explicit TestFolder(const std::string& prefix)
      : path_(std::filesystem::temp_directory_path() /
              (prefix + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  const std::filesystem::path path_;
};

class FolderFixture : public ::testing::Test {
 protected:
  explicit FolderFixture(const std::string& prefix) : folder_(prefix) {}

  const TestFolder folder_;
  // The test's folder.
  const std::filesystem::path& root_ = folder_.path();
};

}  // namespace orvix_core::testing
