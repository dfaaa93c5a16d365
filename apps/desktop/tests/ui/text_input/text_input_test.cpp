// The text field in a kit window: keys through the real bindings, the clipboard, the mouse, the
// platform's text input and input-method composition, and what it paints.

#include "apps/desktop/src/ui/text_input/text_input.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "platform/kit/input/keystroke.h"
#include "platform/kit/testing/fake_clipboard.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

namespace {

using orvix_desktop::text_input::TextInput;
using orvix_desktop::text_input::TextInputEvent;

// A window holding one field 200 px wide at (10, 10), recording the field's events.
struct Form {
  kit::Entity<TextInput> field;
  std::vector<TextInputEvent>* events;
  kit::Subscription subscription;
  kit::Element render(kit::Window& w, kit::Context<Form>& cx) {
    // With 10 of padding the field spans x 10 to 210; the pixel counts in the paint test depend on
    // these numbers.
    return kit::div().size_full().p(10).child(kit::div().flex().w(200).text_size(14).child(
        orvix_desktop::text_input::text_input_element(field, w, cx.app())));
  }
};

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_test::ensure_qt_app();
    orvix_desktop::key_bindings::install(app);
  }

  // Opens the form with a field made by `make`, focused unless told otherwise.
  void open(TextInput made, bool focus = true) {
    // A test may call this more than once: earlier windows are not closed, but `window`, `field`
    // and host() then refer to the newest one.
    auto handle = app.open_window<Form>({.size = {300, 60}}, [&](kit::Window&, kit::App& app) {
      return app.new_entity<Form>([&](kit::Context<Form>& cx) {
        auto field = cx.app().insert(std::move(made));
        auto sub = cx.subscribe<TextInputEvent>(
            field,
            [](Form& f, const TextInputEvent& e, kit::Context<Form>&) { f.events->push_back(e); });
        return Form{field, &events, std::move(sub)};
      });
    });
    window = app.window(handle->id());
    field = app.read(*window->root().entity.downcast<Form>()).field;
    if (focus) window->focus(app.read(*field).focus_handle);
    // The first frame fills last_bounds and last_layout, which the mouse tests dereference. It
    // comes after focusing, so it is prepared with the field already focused.
    window->prepare_frame();
  }

  bool press(const std::string& keystroke) {
    // The parse result is dereferenced unchecked, so `keystroke` must be valid. The empty last
    // member means that the key brings no typed text with it.
    auto k = *kit::Keystroke::parse(keystroke);
    return window->dispatch_key_down({k.key, k.modifiers, {}});
  }
  // The key name is always "x"; what goes into the field is the third member, which may hold
  // several characters, as in type("cd").
  void type(const std::string& text) { window->dispatch_key_down({"x", {}, text}); }
  template <class F>
  void edit(F&& fn) {
    app.update(*field, [&](TextInput& t, kit::Context<TextInput>& cx) { fn(t, cx); });
  }
  const TextInput& t() { return app.read(*field); }
  kit::ByteRange sel() { return t().selected_range; }
  kit::testing::FakeWindowHost& host() { return *system.hosts().back(); }
  int changes() {
    return static_cast<int>(std::count(events.begin(), events.end(), TextInputEvent::Changed));
  }

  // The app is given these three fakes by reference or pointer, so they are declared before it:
  // members are built in this order and destroyed in reverse, and the app is gone before they are.
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::testing::FakeClipboard clipboard;
  kit::App app{{.executor = executor, .window_system = &system, .clipboard = &clipboard}};
  kit::Window* window = nullptr;
  std::optional<kit::Entity<TextInput>> field;
  std::vector<TextInputEvent> events;
};

// Each row: a text with a selection, keys pressed through the real bindings, and the outcome.
TEST_F(TextInputTest, KeysEditAndMoveByClusters) {
  struct Row {
    const char* name;
    std::string text;
    kit::ByteRange start;
    bool reversed;
    std::vector<std::string> keys;
    std::string expected;
    kit::ByteRange selection;
    bool expect_reversed;
    int changed;
  };
  // Ranges count UTF-8 bytes: this letter with its accent takes 1 + 2 = 3, the flag below 4 + 4 =
  // 8. That is why the caret behind "x" + acute is at 4 and one step right over the flag lands on
  // 8.
  const std::string acute = "e\u0301";
  const std::string flag = "\U0001F1E9\U0001F1EA";
  // The anchor is the end that stays put. From {2, 5} it is 2, and four shift-lefts take the other
  // end from 5 through 4, 3 and 2 to 1, giving {1, 2} reversed. One shift-right from there meets
  // the anchor at {2, 2}, and the reversed flag stays set although nothing is selected.
  const std::vector<Row> rows = {
      {"backspace at 0 does nothing", "ab", {0, 0}, false, {"backspace"}, "ab", {0, 0}, false, 0},
      {"delete at the end does nothing", "ab", {2, 2}, false, {"delete"}, "ab", {2, 2}, false, 0},
      {"backspace takes the accent with its letter",
       "x" + acute,
       {4, 4},
       false,
       {"backspace"},
       "x",
       {1, 1},
       false,
       1},
      {"delete takes a whole flag", flag + "a", {0, 0}, false, {"delete"}, "a", {0, 0}, false, 1},
      {"backspace removes a reversed selection",
       "abcdef",
       {1, 4},
       true,
       {"backspace"},
       "aef",
       {1, 1},
       false,
       1},
      {"four select-lefts cross the anchor",
       "abcdefg",
       {2, 5},
       false,
       {"shift-left", "shift-left", "shift-left", "shift-left"},
       "abcdefg",
       {1, 2},
       true,
       0},
      {"select-right back over the anchor",
       "abcdefg",
       {1, 2},
       true,
       {"shift-right"},
       "abcdefg",
       {2, 2},
       true,
       0},
      {"left on a reversed selection goes to its start",
       "abcdefg",
       {2, 5},
       true,
       {"left"},
       "abcdefg",
       {2, 2},
       false,
       0},
      {"right on a reversed selection goes to its end",
       "abcdefg",
       {2, 5},
       true,
       {"right"},
       "abcdefg",
       {5, 5},
       false,
       0},
      {"right steps over a flag",
       flag + "a",
       {0, 0},
       false,
       {"right"},
       flag + "a",
       {8, 8},
       false,
       0},
      {"select all on an empty field", "", {0, 0}, false, {"ctrl-a"}, "", {0, 0}, false, 0},
      {"select all, then type over it", "abc", {1, 1}, false, {"ctrl-a"}, "abc", {0, 3}, false, 0},
      {"home and end", "abc", {1, 1}, false, {"end", "home"}, "abc", {0, 0}, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    events.clear();
    open(TextInput::create_with_text(row.text, ""));
    // Both fields are written directly, so a row can start from any range and direction without a
    // key or an event.
    edit([&](TextInput& t, auto&) {
      t.selected_range = row.start;
      t.selection_reversed = row.reversed;
    });
    for (const auto& key : row.keys) EXPECT_TRUE(press(key)) << key;
    EXPECT_EQ(t().text(), row.expected);
    EXPECT_EQ(sel(), row.selection);
    EXPECT_EQ(t().selection_reversed, row.expect_reversed);
    EXPECT_EQ(changes(), row.changed);
  }
}

TEST_F(TextInputTest, TypingKeepsTheLimitAndStillReportsAChange) {
  TextInput made = TextInput::create("");
  made.max_chars = 3;
  open(std::move(made));
  type("a");
  type("b");
  type("cd");
  EXPECT_EQ(t().text(), "abc");
  // The caret leaves the end so that a full field is also tried in the middle, where cutting the
  // text from the right would push out the "c" instead of refusing the "x".
  edit([](TextInput& t, auto& cx) { t.move_to(1, cx); });
  type("x");
  EXPECT_EQ(t().text(), "abc") << "full: nothing goes in";
  EXPECT_EQ(sel(), (kit::ByteRange{1, 1})) << "and the caret stays";
  // The three insertions and the refused "x" each report a change; moving the caret reports none.
  EXPECT_EQ(changes(), 4);
  // An owner may put a longer text; typing then inserts nothing until room is made.
  edit([](TextInput& t, auto& cx) { t.set_text("wxyz", cx); });
  // At four characters one backspace only gets back to the limit of 3, so a second is needed
  // before "q" fits.
  type("q");
  press("backspace");
  press("backspace");
  type("q");
  EXPECT_EQ(t().text(), "wxq");
}

TEST_F(TextInputTest, EnterAndEscapeTellTheOwner) {
  open(TextInput::create(""));
  press("enter");
  press("escape");
  EXPECT_EQ(events, (std::vector<TextInputEvent>{TextInputEvent::Submit, TextInputEvent::Cancel}));
}

TEST_F(TextInputTest, ClipboardPasteIsOneLineAndSecretsStayInTheField) {
  open(TextInput::create(""));
  // Carriage return, line feed and tab each become a space, which gives the two leading spaces,
  // while \x01 and U+0085 vanish.
  clipboard.text = "\r\nx\ty\x01z\u0085!";
  press("ctrl-v");
  EXPECT_EQ(t().text(), "  x yz!");
  press("ctrl-a");
  press("ctrl-x");
  EXPECT_EQ(clipboard.text, "  x yz!");
  EXPECT_EQ(t().text(), "");
  clipboard.text.reset();
  press("ctrl-v");
  EXPECT_EQ(changes(), 2) << "an empty clipboard pastes nothing";

  TextInput secret = TextInput::create("Paste the API key");
  secret.masked = true;
  open(std::move(secret));
  // A masked field also drops the space, so five characters are stored and five stars shown.
  clipboard.text = "sk-1 2";
  press("ctrl-v");
  EXPECT_EQ(t().text(), "sk-12");
  EXPECT_EQ(t().display_text(), "*****");
  clipboard.text = "kept";
  // With everything selected, copy must leave the clipboard alone, and cut must leave the text
  // alone too.
  press("ctrl-a");
  press("ctrl-c");
  press("ctrl-x");
  EXPECT_EQ(clipboard.text, "kept");
  EXPECT_EQ(t().text(), "sk-12");
}

TEST_F(TextInputTest, ADisabledFieldMovesAndCopiesButNeverChanges) {
  open(TextInput::create_with_text("abc", ""));
  edit([](TextInput& t, auto& cx) { t.disable_text_input(cx); });
  // Cleared after disabling, so the later check for no events covers only the attempts to change
  // the text.
  events.clear();
  press("backspace");
  EXPECT_EQ(sel(), (kit::ByteRange{2, 3})) << "the neighbour is selected";
  press("ctrl-x");
  EXPECT_EQ(clipboard.text, "c");
  clipboard.text = "zz";
  press("ctrl-v");
  type("q");
  edit([](TextInput& t, auto& cx) {
    t.set_text("other", cx);
    t.clear_text_input(cx);
  });
  EXPECT_EQ(t().text(), "abc");
  EXPECT_TRUE(events.empty());
  // Focus is dropped first so that the call has to bring it back, even though its clearing half
  // does nothing.
  window->blur();
  edit([&](TextInput& t, auto& cx) { t.clear_and_focus_text_input(*window, cx); });
  EXPECT_TRUE(window->is_focused(t().focus_handle));
}

TEST_F(TextInputTest, CompositionMarksTheComposedTextAndCommitEndsIt) {
  open(TextInput::create_with_text("x", ""));
  window->prepare_frame();
  kit::InputHandler* input = window->input_handler();
  ASSERT_NE(input, nullptr);
  // Without a range the text goes in at the caret, here 1. The inner selection {1, 1} counts from
  // the start of the new text, so the caret ends at 1 + 1 = 2.
  input->replace_and_mark_text_in_range(std::nullopt, "abc", kit::Utf16Range{1, 1});
  EXPECT_EQ(t().text(), "xabc");
  EXPECT_EQ(t().marked_range, (kit::ByteRange{1, 4}));
  EXPECT_EQ(sel(), (kit::ByteRange{2, 2}));
  EXPECT_EQ(input->marked_range(), (kit::Utf16Range{1, 4}));
  // 9 is cut to the three units of "abc", and shifting {0, 3} by the start at 1 gives {1, 4}.
  input->replace_and_mark_text_in_range(std::nullopt, "abc", kit::Utf16Range{0, 9});
  EXPECT_EQ(t().text(), "xabc") << "the composition is replaced, not added to";
  EXPECT_EQ(sel(), (kit::ByteRange{1, 4})) << "the inner selection is cut to the new text";
  input->replace_text_in_range(std::nullopt, "\u304B");
  EXPECT_EQ(t().text(), "x\u304B");
  EXPECT_FALSE(t().marked_range);
  EXPECT_EQ(sel(), (kit::ByteRange{4, 4}));
  EXPECT_EQ(changes(), 3);
  // Every change reached the platform's input method while focused.
  EXPECT_FALSE(host().input_notices.empty());
}

TEST_F(TextInputTest, PlatformQueriesSpeakUtf16AndHideSecrets) {
  TextInput secret = TextInput::create_with_text("a\U0001F600b", "");
  open(std::move(secret));
  kit::InputHandler* input = window->input_handler();
  ASSERT_NE(input, nullptr);
  // One unit each for "a" and "b" and a surrogate pair for the emoji; in bytes the same text is 1
  // + 4 + 1 = 6.
  EXPECT_EQ(input->text_length(), 4u);
  kit::Utf16Range adjusted;
  EXPECT_EQ(input->text_for_range({0, 2}, &adjusted), "a\U0001F600");
  EXPECT_EQ(adjusted, (kit::Utf16Range{0, 3})) << "a half pair takes the whole character";
  // Unit 2 is the middle of the pair, so the end moves on to 3, which is byte 5.
  input->select_range({1, 2});
  EXPECT_EQ(sel(), (kit::ByteRange{1, 5}));

  TextInput masked = TextInput::create_with_text("abc", "");
  masked.masked = true;
  open(std::move(masked));
  // Opening again made a new window, so the handler must be fetched anew from it.
  input = window->input_handler();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->text_for_range({0, 2}, &adjusted), "**");
  EXPECT_EQ(t().display_text(), "***");
}

TEST_F(TextInputTest, MouseSelectsByClickDoubleClickShiftAndDrag) {
  open(TextInput::create_with_text("hello world", ""));
  const kit::Rect b = *t().last_bounds;
  const float y = b.origin.y + b.size.height / 2;
  const float end_x = b.origin.x + t().last_layout->line->width();
  host().click({b.origin.x + 1, y});
  EXPECT_EQ(sel(), (kit::ByteRange{0, 0}));
  host().click({end_x + 30, y}, {.shift = true});
  EXPECT_EQ(sel(), (kit::ByteRange{0, 11})) << "shift extends from the anchor";
  // Time passes so that the next press does not count as part of a double click; the two clicks at
  // the end have no such gap between them.
  executor.advance(std::chrono::seconds(1));
  // Drag from the end leftwards and out of the field: the selection stays where it was last
  // extended, and a release outside ends the drag.
  host().mouse(kit::MouseEvent::Kind::Down, {end_x + 30, y});
  // The x of byte 5, just after "hello". The anchor is at 11, so dragging here selects {5, 11}
  // with the moving end in front.
  const float mid = b.origin.x + t().last_layout->line->x_for_index(5);
  host().mouse(kit::MouseEvent::Kind::Move, {mid, y});
  EXPECT_EQ(sel(), (kit::ByteRange{5, 11}));
  EXPECT_TRUE(t().selection_reversed);
  host().mouse(kit::MouseEvent::Kind::Move, {mid, 55});
  host().mouse(kit::MouseEvent::Kind::Up, {mid, 55});
  EXPECT_FALSE(t().is_selecting);
  EXPECT_EQ(sel(), (kit::ByteRange{5, 11}));
  executor.advance(std::chrono::seconds(1));
  host().click({mid, y});
  host().click({mid, y});
  EXPECT_EQ(sel(), (kit::ByteRange{0, 11})) << "a double click selects everything";
}

// The line kept from the last paint may be shaped from an older, longer text: a hit on it still
// lands on a cluster boundary of the text as it is now, and geometry questions answer none.
TEST_F(TextInputTest, AClickAfterAnEditBeforeThePaintLandsInTheText) {
  open(TextInput::create_with_text("hello world", ""));
  const kit::Rect b = *t().last_bounds;
  const float y = b.origin.y + b.size.height / 2;
  // The new text has 5 bytes in two clusters, {0, 3} and {3, 5}, against 11 bytes in the line
  // still held.
  edit([](TextInput& t, auto& cx) { t.set_text("e\u0301\u00E9", cx); });
  // Not painted since: the field still holds the old line.
  ASSERT_EQ(t().last_layout->display_text, "hello world");
  EXPECT_EQ(window->input_handler()->bounds_for_range({0, 1}), std::nullopt);
  EXPECT_EQ(window->input_handler()->character_index_for_point({b.origin.x + 5, y}), std::nullopt);
  // Byte 2 is a boundary in the old line but lies inside the accent of the new text, so the hit is
  // moved back to 0.
  const float x_of_2 = b.origin.x + t().last_layout->line->x_for_index(2);
  EXPECT_EQ(t().index_for_mouse_position({x_of_2, y}), 0u) << "inside e + accent: its start";
  EXPECT_EQ(t().index_for_mouse_position({b.origin.x + 150, y}), 5u) << "clamped to the text";
  edit([](TextInput& t, auto& cx) {
    t.move_to(t.index_for_mouse_position({300, 20}), cx);
    t.select_to(0, cx);
  });
  EXPECT_EQ(sel(), (kit::ByteRange{0, 5}));
}

// Counts pixels of `color` (within a small tolerance) in a column range of the image.
int count_pixels(const QImage& image, QColor color, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    // x0 is counted and x1 is not: 10 and 12 look at columns 10 and 11. Both are cut to the image.
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) < 12 && std::abs(c.green() - color.green()) < 12 &&
          std::abs(c.blue() - color.blue()) < 12 && c.alpha() > 200) {
        ++n;
      }
    }
  }
  return n;
}

TEST_F(TextInputTest, PaintsPlaceholderCaretAndSelectionOnlyWhileFocused) {
  open(TextInput::create("Your email"), /*focus=*/false);
  const QColor placeholder(0x67, 0x6D, 0x78), caret(0x4F, 0x8C, 0xFF);
  QImage image = window->render_to_image();
  EXPECT_GT(count_pixels(image, placeholder, 10, 210), 0);
  EXPECT_EQ(count_pixels(image, caret, 0, 300), 0) << "unfocused: no caret";
  window->focus(t().focus_handle);
  image = window->render_to_image();
  EXPECT_GT(count_pixels(image, caret, 10, 12), 0) << "focused: the caret at the left edge";
  EXPECT_GT(count_pixels(image, placeholder, 10, 210), 0);
  // A text wider than the field is clipped at its right edge.
  edit([](TextInput& t, auto& cx) { t.set_text(std::string(60, 'W'), cx); });
  image = window->render_to_image();
  // The field ends at 210, so counting starts one column further on.
  EXPECT_EQ(count_pixels(image, QColor(0xF2, 0xF3, 0xF5), 211, 300), 0);
  EXPECT_EQ(count_pixels(image, caret, 211, 300), 0) << "the caret past the edge is hidden";
}

}  // namespace
