// FakeKeyState: a KeyState whose keys a test sets.
//
//   auto keys = std::make_shared<FakeKeyState>();
//   keys->talk_down = true;         // right Ctrl held
//   keys->other_pressed = true;     // a tap of another key, seen by the next read only
#pragma once

#include <utility>

#include "platform/linux/keys/key_state.h"

namespace orvix_linux::keys::testing {

class FakeKeyState : public KeyState {
 public:
  bool talk_down = false;
  bool other_down = false;     // another key held now
  bool other_pressed = false;  // another key tapped since the previous read; the read clears it
  int reads = 0;               // calls of other_input_used
  bool following = false;      // presses followed between reads

  bool talk_key_down() override { return talk_down; }
  bool other_input_used() override {
    ++reads;
    return std::exchange(other_pressed, false) || other_down;
  }
  void follow_presses(bool on) override { following = on; }
};

}  // namespace orvix_linux::keys::testing
