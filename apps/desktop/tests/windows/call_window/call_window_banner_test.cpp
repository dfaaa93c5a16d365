// The call window's top bar holds its layout whatever its hint says and however narrow the
// window: the room's name and the timer keep their room, a hint wraps rather than being cut (one
// too long for the bar is set whole under it), and everything stays inside the bar and the
// window, down to the window's least width.

#include <gtest/gtest.h>

#include <string>

#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/windows/call_window/prompts.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "platform/kit/text/text_system.h"

namespace orvix_desktop::call_window {
namespace {

class CallWindowBanner : public testing::CallWindowTest {
 protected:
  // The text of `element` as it is set in its lines, spaces left out.
  std::string set_text(const kit::Element& element) {
    const kit::Element* text = first_text(element);
    if (text == nullptr) return {};
    std::string shown;
    for (const auto& line : window().text_system().lines(text->text(), text->layout.text,
                                                          text->layout.content.size.width)) {
      shown += line.text.toStdString();
    }
    std::erase(shown, ' ');
    return shown;
  }
  static const kit::Element* first_text(const kit::Element& e) {
    if (e.kind() == kit::Element::Kind::Text) return &e;
    for (const auto& c : e.child_elements()) {
      if (const auto* t = first_text(c)) return t;
    }
    return nullptr;
  }
  static bool inside(const kit::Rect& inner, const kit::Rect& outer) {
    return inner.left() >= outer.left() - 0.5f && inner.right() <= outer.right() + 0.5f &&
           inner.top() >= outer.top() - 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
  }
};

TEST_F(CallWindowBanner, EverythingStaysInTheBarAndTheWindowAtEveryWidthAndHintLength) {
  // Six others: five faces and a badge in the usual form, the widest the faces get.
  for (int i = 0; i < 6; ++i) add_member("p" + std::to_string(i), "Person " + std::to_string(i));
  // Where a hint stands at some widths: in the bar, or under it (elsewhere either is right, as
  // long as it is whole and inside).
  struct Case {
    const char* what;
    std::string hint;
    std::vector<float> in_bar_at;
    std::vector<float> under_bar_at;
  };
  const Case hints[] = {
      {"a short hint", "Reconnecting\u2026", {560, 700, 760, 1040}, {}},
      {"the longest sentence for the bar", std::string(sentences::kRequestNotMade),
       {560, 700, 760, 1040}, {}},
      {"the media server's certificate", std::string(sentences::kCallCertificateNotTrusted),
       {1040}, {}},
      {"the longest sentence of all", std::string(sentences::kCertificateNotTrusted), {},
       {560, 700, 760, 1040}},
      {"a service's own long text",
       "The room you tried to join has been archived by its owner and can no longer be joined; "
       "ask them for a new link",
       {1040}, {560}},
  };
  for (const float width : {560.f, 700.f, call_window::kNarrowBarBelow, 1040.f}) {
    for (const auto& c : hints) {
      SCOPED_TRACE(::testing::Message() << c.what << " at " << width);
      update_call([&](call::Call& call, auto&) {
        call.room_name = "Standup";
        call.started_at = executor.now();
        call.problem = c.hint;
      });
      open({width, 640});
      kit::Element& root = frame();
      const kit::Element* title = root.find("call-title");
      const kit::Element* timer = root.find("call-timer");
      const kit::Element* hint = root.find("hint");
      const kit::Element* home = root.find("home");
      const kit::Element* invite = root.find("invite");
      ASSERT_TRUE(title && timer && hint && home && invite);
      const kit::Rect bar{{0, 0}, {width, kPromptBarHeight}};
      EXPECT_GE(title->bounds().size.width, call_window::kMinTitleWidth - 0.5f);
      EXPECT_GT(timer->bounds().size.width, 20) << "the timer is whole";
      for (const kit::Element* e : {title, home, invite}) EXPECT_TRUE(inside(e->bounds(), bar));
      EXPECT_LE(home->bounds().right(), invite->bounds().left());
      const bool in_bar = hint->bounds().top() < kPromptBarHeight;
      auto listed = [&](const std::vector<float>& at) {
        return std::ranges::find(at, width) != at.end();
      };
      if (listed(c.in_bar_at)) EXPECT_TRUE(in_bar) << "in the bar";
      if (listed(c.under_bar_at)) EXPECT_FALSE(in_bar) << "under the bar";
      if (in_bar) {
        EXPECT_TRUE(inside(hint->bounds(), bar)) << "the hint fits the bar";
        EXPECT_LE(title->bounds().right(), hint->bounds().left());
        EXPECT_LE(hint->bounds().right(), home->bounds().left());
      } else {
        EXPECT_GE(hint->bounds().top(), kPromptBarHeight - 0.5f) << "under the bar";
        EXPECT_TRUE(inside(hint->bounds(), {{0, 0}, {width, 640}}));
      }
      std::string whole = c.hint;
      std::erase(whole, ' ');
      EXPECT_EQ(set_text(*hint), whole) << "the hint is set whole, no word cut";

      // The usual form is the whole bar; the narrow one drops the faces and Invite's label.
      const bool narrow = width < call_window::kNarrowBarBelow;
      EXPECT_EQ(testing::has_text(root, "+2"), !narrow) << "the faces' badge";
      EXPECT_EQ(testing::has_text(*invite, "Invite"), !narrow);
      EXPECT_EQ(tooltip_of(*invite), "Invitations and room access");
      EXPECT_NEAR(title->bounds().left(), narrow ? 12 : 88, 0.5f);
    }
  }

  // A room name longer than the bar gives way to the hint, down to the title's least width.
  update_call([&](call::Call& call, auto&) {
    call.room_name = std::string(120, 'R');
    call.problem = std::string(sentences::kCantReachCall);
  });
  for (const float width : {560.f, 900.f}) {
    SCOPED_TRACE(width);
    open({width, 640});
    kit::Element& root = frame();
    EXPECT_GE(root.find("call-title")->bounds().size.width, call_window::kMinTitleWidth - 0.5f);
    EXPECT_LE(root.find("call-title")->bounds().right(), root.find("hint")->bounds().left());
    EXPECT_LE(root.find("invite")->bounds().right(), width + 0.5f);
  }
}

TEST_F(CallWindowBanner, AHintUnderTheBarLeavesTheControlsInTheWindow) {
  update_call([&](call::Call& call, auto&) {
    call.problem = std::string(sentences::kCertificateNotTrusted);
  });
  open({560, 400});  // the least size
  kit::Element& root = frame();
  const kit::Element* hint = root.find("hint");
  const kit::Element* mic = root.find("mic");
  ASSERT_TRUE(hint && mic);
  EXPECT_LE(hint->bounds().bottom(), mic->bounds().top());
  EXPECT_LE(mic->bounds().bottom(), 400.5f) << "the control bar is in the window";
}

}  // namespace
}  // namespace orvix_desktop::call_window
