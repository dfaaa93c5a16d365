// A test suite whose tests share one development server (a `Devserver`), started before the
// suite's first test, its log in a temporary file named after the suite, and stopped after its
// last; a test skips when the server did not start. `Base` is the fixture the suite's tests build
// on (a plain test, a Shell with the account steps, a home window...).
//
//   class RoomsOnDevserver : public desktop_test::DevserverSuite<AccountFixture> { ... };
//   // a SetUp of its own starts with:  DevserverSuite::SetUp(); if (IsSkipped()) return;
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {

template <class Base = ::testing::Test>
class DevserverSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    devserver_ = new Devserver(std::filesystem::temp_directory_path() /
                               ("orvix-" + suite + "-" + std::to_string(::getpid()) + ".log"));
  }
  static void TearDownTestSuite() {
    delete devserver_;
    devserver_ = nullptr;
  }
  void SetUp() override {
    Base::SetUp();
    if (!devserver_->running()) GTEST_SKIP() << "the development server did not start";
  }

  // A POST of `body` to `path` of the service (/api/...), answered with 200, as JSON; a failed
  // check and an empty object otherwise.
  static nlohmann::json ask(const std::string& path, const nlohmann::json& body,
                            const std::string& token = {}) {
    auto answer = devserver_->request(devserver_->service() + path, "POST", body.dump(), token);
    EXPECT_TRUE(answer && answer->first == 200) << path << ": " << (answer ? answer->second : "");
    if (!answer || answer->first != 200) return nlohmann::json::object();
    return nlohmann::json::parse(answer->second);
  }
  // Signs `email` in with the code the service sent and, given a `name`, names the account; a
  // failed check and an empty account when a step was refused.
  static DevAccount signed_up(const std::string& email, const std::string& name = {}) {
    auto account = devserver_->sign_up(email, name);
    EXPECT_TRUE(account) << email << " could not sign in on the development server";
    return account.value_or(DevAccount{});
  }

  // The suite's server; set while its tests run.
  inline static Devserver* devserver_ = nullptr;
};

}  // namespace desktop_test
