// A suite of tests on a development server whose windows draw on Qt's offscreen platform: the
// offscreen QGuiApplication is made once the suite's server runs (a test skips before that when
// it did not start). `Suite` is the devserver suite the tests build on.
//
//   class CallWindowOnDevserver
//       : public desktop_test::OffscreenSuite<livekit::test::DevserverSuite> {};
//   // a SetUp of its own starts with:  OffscreenSuite::SetUp(); if (IsSkipped()) return;
#pragma once

#include "platform/kit/testing/offscreen_app.h"

namespace desktop_test {

template <class Suite>
class OffscreenSuite : public Suite {
 protected:
  void SetUp() override {
    Suite::SetUp();
    if (this->IsSkipped()) return;
    kit::testing::ensure_offscreen_app();
  }
};

}  // namespace desktop_test
