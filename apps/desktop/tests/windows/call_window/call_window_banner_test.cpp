// The call window's top bar holds its layout whatever its hint says: the room's name and the
// timer keep their room, the hint wraps rather than being cut, and everything stays inside the
// bar and the window.

#include <gtest/gtest.h>

#include <string>

#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/windows/call_window/prompts.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "platform/kit/text_system.h"

namespace orvix_desktop::call_window {
namespace {

class CallWindowBanner : public testing::CallWindowTest {};

const kit::Element* first_text(const kit::Element& e) {
  if (e.kind() == kit::Element::Kind::Text) return &e;
  for (const auto& c : e.child_elements()) {
    if (const auto* t = first_text(c)) return t;
  }
  return nullptr;
}

TEST_F(CallWindowBanner, TheTitleKeepsItsRoomAndTheHintWrapsAtEveryLength) {
  const std::string long_room(120, 'R');
  struct Case {
    const char* what;
    std::string hint;
    float width;
  };
  const Case cases[] = {
      {"a short hint", "Reconnecting\u2026", 1040},
      {"the longest sentence", std::string(sentences::kRequestNotMade), 1040},
      {"the longest sentence, narrow window", std::string(sentences::kRequestNotMade), 760},
      {"a service's own long text",
       "The room you tried to join has been archived by its owner and can no longer be joined; "
       "ask them for a new link",
       900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    update_call([&](call::Call& call, auto&) {
      call.room_name = "Standup";
      call.started_at = executor.now();
      call.problem = c.hint;
    });
    open({c.width, 640});
    kit::Element& root = frame();
    const kit::Element* title = root.find("call-title");
    const kit::Element* timer = root.find("call-timer");
    const kit::Element* hint = root.find("hint");
    const kit::Element* invite = root.find("invite");
    ASSERT_TRUE(title && timer && hint && invite);
    EXPECT_GE(title->bounds().size.width, regular::kMinTitleWidth - 0.5f);
    EXPECT_GT(timer->bounds().size.width, 20) << "the timer is whole";
    EXPECT_LE(title->bounds().right(), hint->bounds().left());
    EXPECT_GE(hint->bounds().top(), 0);
    EXPECT_LE(hint->bounds().bottom(), kPromptBarHeight + 0.5f) << "the hint fits the bar";
    EXPECT_LE(hint->bounds().right(), invite->bounds().left());
    EXPECT_LE(invite->bounds().right(), c.width + 0.5f);
    const kit::Element* text = first_text(*hint);
    ASSERT_NE(text, nullptr);
    std::string shown;
    for (const auto& line :
         window().text_system().lines(text->text(), text->layout.text,
                                      text->layout.content.size.width)) {
      shown += line.text.toStdString();
    }
    std::erase(shown, ' ');
    std::string whole = c.hint;
    std::erase(whole, ' ');
    EXPECT_EQ(shown, whole) << "the hint is set whole, no word cut";
  }

  // A room name longer than the bar gives way to the hint, down to the title's least width.
  update_call([&](call::Call& call, auto&) {
    call.room_name = long_room;
    call.problem = std::string(sentences::kCantReachCall);
  });
  kit::Element& root = frame();
  EXPECT_GE(root.find("call-title")->bounds().size.width, regular::kMinTitleWidth - 0.5f);
  EXPECT_LE(root.find("call-title")->bounds().right(), root.find("hint")->bounds().left());
  EXPECT_LE(root.find("invite")->bounds().right(), 900.5f);
}

}  // namespace
}  // namespace orvix_desktop::call_window
