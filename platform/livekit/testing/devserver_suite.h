// A test suite whose tests share one development server, started before the suite's first test
// and stopped after its last; a test skips when the server did not start.
//
//   class CallOnDevserver : public livekit::test::DevserverSuite { ... };
//   // a SetUp of its own starts with:  DevserverSuite::SetUp(); if (IsSkipped()) return;
#pragma once

#include <gtest/gtest.h>

#include "platform/livekit/testing/devserver_process.h"

namespace livekit::test {

class DevserverSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new DevserverProcess(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_->running()) GTEST_SKIP() << "the devserver did not start";
  }

  // The suite's server; set while its tests run.
  inline static DevserverProcess* server_ = nullptr;
};

}  // namespace livekit::test
