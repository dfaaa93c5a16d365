// A Shell whose store file is real, in a folder of the test's own, on a fake executor: each
// saved change is seen on disk, and each change of the Shell is counted.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/tests/support/written_store.h"
#include "core/store/store_file.h"
#include "core/testing/test_folder.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::testing {

class SavedShellFixture : public ::testing::Test {
 protected:
  // `prefix` starts the name of the test's folder.
  explicit SavedShellFixture(const std::string& prefix) : folder_(prefix) {
    shell::Shell shell;
    shell.store_file = dir_ / "local.json";
    shell_ = app_.insert(std::move(shell));
    app_.set_global(shell::GlobalShell{*shell_});
    watch_ = app_.observe(shell_->id(), [this](kit::App&) { ++notified_; });
  }
  ~SavedShellFixture() override { desktop_test::wait_for_store_writes(app_); }

  // The store file as last written; none when nothing was.
  std::optional<orvix_core::store::Store> on_disk() {
    return desktop_test::written_store(app_, dir_ / "local.json");
  }

  const orvix_core::testing::TestFolder folder_;
  const std::filesystem::path& dir_ = folder_.path();
  kit::testing::FakeExecutor executor_;
  kit::App app_{{.executor = executor_}};
  std::optional<kit::Entity<shell::Shell>> shell_;
  kit::Subscription watch_;
  int notified_ = 0;
};

}  // namespace orvix_desktop::testing
