// Keystrokes, key contexts, action dispatch along the focused path, and text input.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <string>
#include <vector>

#include "platform/kit/input/action_registry.h"
#include "platform/kit/window_system/clipboard.h"
#include "platform/kit/text/input_method.h"
#include "platform/kit/input/keymap.h"
#include "platform/kit/input/qt_keys.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"

// An action's name is its namespace and type joined by "::", as in "test_actions::Ping". The
// declarations stay outside the unnamed namespace so that this holds.
KIT_ACTION(test_actions, Ping)
KIT_ACTION(test_actions, OpenSettings)
KIT_ACTION(test_actions, ExitFullscreen)
KIT_ACTION(test_actions, Cancel)
KIT_ACTION(test_actions, SelectAll)
KIT_ACTION(test_actions, Submit)

namespace {

using namespace kit;
namespace ta = test_actions;

// Parsing puts different spellings into one form, so that bindings and key events can be compared
// by modifiers and key name alone.
TEST(KeystrokeTest, ParsesTheNotation) {
  struct Row {
    const char* text;
    Modifiers modifiers;
    const char* key;
  };
  // The hyphen is both separator and key: in "ctrl--" the first one ends the modifier and the
  // second is the key, while "-" alone is a key without modifiers. Names such as "comma" become
  // the character itself, upper case in "Escape" is folded, and "cmd" means control.
  const Row rows[] = {
      {"ctrl-,", {.control = true}, ","},
      {"shift-left", {.shift = true}, "left"},
      {"escape", {}, "escape"},
      {"Escape", {}, "escape"},
      {"cmd-c", {.control = true}, "c"},
      {"ctrl--", {.control = true}, "-"},
      {"-", {}, "-"},
      {"alt-shift-f5", {.alt = true, .shift = true}, "f5"},
      {"super-a", {.platform = true}, "a"},
      {"ctrl-enter", {.control = true}, "enter"},
      {"ctrl-comma", {.control = true}, ","},
      {"shift-minus", {.shift = true}, "-"},
      {"ctrl-backslash", {.control = true}, "\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto k = Keystroke::parse(row.text);
    ASSERT_TRUE(k) << k.error().message;
    EXPECT_EQ(k->modifiers, row.modifiers);
    EXPECT_EQ(k->key, row.key);
  }
  // In turn: nothing at all, an unknown modifier, a modifier without a key, a space inside the
  // key, an unknown key name, and a function key number out of range.
  for (const char* bad : {"", "hyper-a", "ctrl-", "ctrl-a b", "ctrl-bogus", "f25"}) {
    SCOPED_TRACE(bad);
    auto k = Keystroke::parse(bad);
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().kind, Error::Kind::InvalidKeystroke);
  }
  // Printing uses the normal form, so "cmd" comes back as "ctrl" and the original spelling is
  // lost.
  EXPECT_EQ(Keystroke::parse("cmd-shift-x")->to_string(), "ctrl-shift-x");
}

// What a Qt key press becomes: its key name, and the text it types (none with ctrl or super).
TEST(KeystrokeTest, QtKeyPressesTypeOnlyWithoutCtrlOrSuper) {
  kit_test::ensure_qt_app();
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    const char* keystroke;
    const char* typed;
  };
  // The text Qt delivers can't be taken as it is. Ctrl-A brings the control character \x01, but
  // ctrl-comma brings a printable comma, so the modifier has to suppress the text. Escape brings
  // \x1b with no modifier, so control characters have to be dropped as well.
  const Row rows[] = {
      {Qt::Key_A, Qt::NoModifier, "a", "a", "a"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "shift-a", "A"},
      {Qt::Key_A, Qt::ControlModifier, "\x01", "ctrl-a", ""},
      {Qt::Key_Comma, Qt::ControlModifier, ",", "ctrl-,", ""},
      {Qt::Key_Space, Qt::NoModifier, " ", "space", " "},
      {Qt::Key_Space, Qt::ControlModifier, " ", "ctrl-space", ""},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", "escape", ""},
      {Qt::Key_Left, Qt::ShiftModifier, "", "shift-left", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keystroke);
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, QString::fromUtf8(row.text));
    const auto down = key_down_from_qt(event);
    ASSERT_TRUE(down);
    // Compared with a parsed keystroke, because events and key bindings must meet in the same form
    // for a lookup to match.
    EXPECT_EQ(Keystroke::from_event(*down), *Keystroke::parse(row.keystroke));
    EXPECT_EQ(down->text, row.typed);
  }
  // Pressing a modifier by itself gives no key event, so it can neither match a binding nor type.
  EXPECT_FALSE(key_down_from_qt(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier)));
}

TEST(ActionRegistryTest, BuildsByNameAndIgnoresArguments) {
  ActionRegistry registry;
  registry.add<ta::Cancel>();
  // The arguments are accepted and have no effect: this action carries no data, and the build
  // still succeeds.
  auto action = registry.build("test_actions::Cancel", R"({"ignored": true})");
  ASSERT_TRUE(action);
  EXPECT_EQ((*action)->name(), "test_actions::Cancel");
  EXPECT_EQ((*action)->type(), std::type_index(typeid(ta::Cancel)));
  auto unknown = registry.build("test_actions::Undo");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "unknown action \"test_actions::Undo\"");
  // A context is a single word, so the space makes creation fail instead of giving a binding that
  // could not match.
  EXPECT_FALSE(KeyBinding::create<ta::Cancel>("escape", "Text Input"));
}

// One key bound in two contexts and one bound everywhere, installed in batches.
std::vector<std::vector<KeyBinding>> test_batches() {
  // Built anew on each call, because callers move the batches into a keymap or an app. The
  // dereferences below rely on every keystroke and context here being valid.
  std::vector<std::vector<KeyBinding>> batches(3);
  batches[0].push_back(*KeyBinding::create<ta::OpenSettings>("ctrl-,"));
  batches[1].push_back(*KeyBinding::create<ta::ExitFullscreen>("escape", "ScreenFullscreen"));
  batches[2].push_back(*KeyBinding::create<ta::SelectAll>("ctrl-a", "TextInput"));
  batches[2].push_back(*KeyBinding::create<ta::Submit>("enter", "TextInput"));
  batches[2].push_back(*KeyBinding::create<ta::Cancel>("escape", "TextInput"));
  batches[2].push_back(*KeyBinding::create<ta::Ping>("ctrl-p"));
  return batches;
}

TEST(KeymapTest, TheDeepestContextWins) {
  Keymap keymap;
  for (auto& batch : test_batches()) keymap.bind(std::move(batch));
  EXPECT_EQ(keymap.bindings().size(), 6u);

  const std::vector<std::string> none;
  // Context lists run from the outermost element to the innermost, so the last entry is the
  // deepest.
  const std::vector<std::string> field{"Home", "TextInput"};
  const std::vector<std::string> fullscreen{"ScreenFullscreen"};
  const std::vector<std::string> field_in_fullscreen{"ScreenFullscreen", "TextInput"};
  // The telling case: escape must give ExitFullscreen here, although the TextInput binding for it
  // was installed in a later batch. Depth is weighed before the order of installation.
  const std::vector<std::string> fullscreen_in_field{"TextInput", "ScreenFullscreen"};
  struct Row {
    const char* keystroke;
    const std::vector<std::string>* contexts;
    const char* action;  // "" = nothing bound
  };
  // A binding without a context applies everywhere, even with an empty path, while one with a
  // context needs that name somewhere on the path. Modifiers must match exactly: neither
  // "ctrl-shift-a" nor plain "a" finds the binding for "ctrl-a".
  const Row rows[] = {
      {"ctrl-,", &none, "test_actions::OpenSettings"},
      {"ctrl-,", &field, "test_actions::OpenSettings"},
      {"escape", &fullscreen, "test_actions::ExitFullscreen"},
      {"escape", &field, "test_actions::Cancel"},
      {"escape", &field_in_fullscreen, "test_actions::Cancel"},
      {"escape", &fullscreen_in_field, "test_actions::ExitFullscreen"},
      {"escape", &none, ""},
      {"ctrl-a", &field, "test_actions::SelectAll"},
      {"ctrl-a", &none, ""},
      {"ctrl-a", &fullscreen, ""},
      {"ctrl-shift-a", &field, ""},
      {"a", &field, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keystroke);
    // The result is a null pointer when nothing matches, which the next line turns into the empty
    // string used in the table.
    const ActionBase* action = keymap.resolve(*Keystroke::parse(row.keystroke), *row.contexts);
    EXPECT_EQ(action ? std::string(action->name()) : std::string(), row.action);
  }
}

// A view with an outer context and a focusable field with an inner one.
struct Form {
  // The handles belong to the view, not to the elements, so focus survives each render that builds
  // new elements around the same handles.
  FocusHandle outer = FocusHandle::create();
  FocusHandle field = FocusHandle::create();
  std::vector<std::string>* log;
  Element render(Window&, Context<Form>&) {
    // The label is copied into the returned handler, because the parameter is gone by the time the
    // action runs.
    auto note = [this](std::string what) {
      return [this, what](const test_actions::Ping&, Window&, App&) { log->push_back(what); };
    };
    // The outer element has a focus handle but no click handler, so the keyboard can't click it.
    // The field covers only the top left 50 by 50 of a 100 by 100 window, which leaves room to
    // press outside it.
    return div()
        .key_context("Outer")
        .track_focus(outer)
        .capture_action<test_actions::Ping>(note("outer capture"))
        .on_action<test_actions::Ping>(note("outer bubble"))
        .child(div()
                   .id("field")
                   .size(50)
                   .key_context("TextInput")
                   .track_focus(field)
                   .on_action<test_actions::Ping>(note("field bubble"))
                   .on_action<ta::Cancel>(
                       [this](const ta::Cancel&, Window&, App&) { log->push_back("cancel"); })
                   .on_click([this](const ClickEvent& e, Window&, App&) {
                     // Both kinds of click arrive at the same handler, and the event itself is the
                     // only way to tell them apart.
                     log->push_back(e.is_keyboard() ? "keyboard click" : "mouse click");
                   }));
  }
};

class KeyDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_test::ensure_qt_app();
    for (auto& batch : test_batches()) app.bind_keys(std::move(batch));
    // Application handlers need no focused element, so these see an action whichever part of the
    // form has focus.
    app.on_action<test_actions::Ping>(
        [this](const test_actions::Ping&, App&) { log.push_back("app"); });
    app.on_action<ta::OpenSettings>(
        [this](const ta::OpenSettings&, App&) { log.push_back("settings"); });
    // The log's address goes into the form, so elements and application write to one list and
    // their order can be compared.
    auto handle = app.open_window<Form>(
        {.size = {100, 100}}, [&](Window&, App& app) { return app.insert(Form{.log = &log}); });
    window = app.window(handle->id());
    form = *window->root().entity.downcast<Form>();
  }

  // Goes straight to the window, without a Qt event, and returns whether the press was handled.
  // The text is what the key would type; left empty, the press can act only as a shortcut or a
  // click. The notation must be valid, as the parse result is not checked.
  bool press(const char* keystroke, std::string text = {}) {
    auto k = *Keystroke::parse(keystroke);
    return window->dispatch_key_down({k.key, k.modifiers, std::move(text)});
  }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  // Declared after the executor and the window system it points to, so that it is destroyed before
  // them.
  App app{{.executor = executor, .window_system = &system}};
  // Borrowed from the app and looked up by id in SetUp; the tests must not delete it.
  Window* window = nullptr;
  // Optional because the form exists only once SetUp has opened the window.
  std::optional<Entity<Form>> form;
  std::vector<std::string> log;
};

TEST_F(KeyDispatchTest, ActionsRunCaptureBubbleThenTheApplication) {
  window->focus(app.read(*form).field);
  EXPECT_EQ(window->context_stack(), (std::vector<std::string>{"Outer", "TextInput"}));
  EXPECT_TRUE(press("ctrl-p"));
  // Capture handlers run from the outside in, bubble handlers from the inside out, and the
  // application comes last. None of these handlers stops the action, so all of them see it.
  EXPECT_EQ(log,
            (std::vector<std::string>{"outer capture", "field bubble", "outer bubble", "app"}));

  log.clear();
  // With focus on the outer element the field is no longer on the path, so its handler drops out
  // while the rest keep their order.
  window->focus(app.read(*form).outer);
  EXPECT_TRUE(press("ctrl-p"));
  EXPECT_EQ(log, (std::vector<std::string>{"outer capture", "outer bubble", "app"}));
}

TEST_F(KeyDispatchTest, TheContextDecidesWhatAKeyDoes) {
  window->focus(app.read(*form).field);
  EXPECT_TRUE(press("escape"));
  EXPECT_EQ(log, std::vector<std::string>{"cancel"});
  EXPECT_TRUE(press("ctrl-,"));
  // No element handles this action and its binding has no context, so it passes the whole path and
  // ends at the application.
  EXPECT_EQ(log.back(), "settings");

  log.clear();
  window->focus(app.read(*form).outer);
  // The form's path is just "Outer", and both escape bindings ask for other contexts, so the press
  // is reported as not handled.
  EXPECT_FALSE(press("escape")) << "no fullscreen context here";
  EXPECT_FALSE(press("ctrl-a"));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(press("ctrl-,")) << "application-wide";
}

// Records what reaches the text-input seam.
class FakeTextHandler : public InputHandler {
 public:
  // The log is borrowed. It outlives the handler even when the window takes ownership of the
  // handler.
  explicit FakeTextHandler(std::vector<std::string>* log) : log_(log) {}
  // An empty range at the caret: this handler never has text selected.
  UtfSelection selected_range() override { return {{caret, caret}, false}; }
  std::optional<Utf16Range> marked_range() override { return marked; }
  std::optional<std::string> text_for_range(Utf16Range r, Utf16Range* adjusted) override {
    *adjusted = r;
    // Takes UTF-16 offsets as byte offsets, which agree only because the sample text is ASCII.
    return text.substr(r.start, r.end - r.start);
  }
  // Records the call and leaves text and caret alone, so every later call still starts from
  // "hello" with the caret at 5. Plain replacement ends a composition, so the marked range goes.
  void replace_text_in_range(std::optional<Utf16Range> r, std::string_view t) override {
    log_->push_back("replace " + range(r) + " '" + std::string(t) + "'");
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view t,
                                      std::optional<Utf16Range> sel) override {
    log_->push_back("mark " + range(r) + " '" + std::string(t) + "' " + range(sel));
    // The composed text is taken to start at the caret: "ni" marks 5..7.
    marked = Utf16Range{caret, caret + t.size()};
  }
  void unmark_text() override { marked.reset(); }
  // The same rectangle for any range, so that a test can set it and recognise it in an answer.
  std::optional<Rect> bounds_for_range(Utf16Range) override { return bounds; }
  std::optional<Rect> element_bounds() override { return rect(0, 0, 80, 20); }
  std::optional<std::size_t> character_index_for_point(Point) override { return std::nullopt; }
  void select_range(Utf16Range) override {}
  std::size_t text_length() override { return text.size(); }

  std::string text = "hello";
  std::size_t caret = 5;
  Rect bounds = rect(10, 2, 0, 16);
  std::optional<Utf16Range> marked;

 private:
  // Writes a missing range as "none", to tell "no range given" from an empty one such as 1..1.
  static std::string range(std::optional<Utf16Range> r) {
    return r ? std::to_string(r->start) + ".." + std::to_string(r->end) : "none";
  }
  std::vector<std::string>* log_;
};

TEST_F(KeyDispatchTest, UnboundKeysTypeIntoTheFocusedHandlerAndEnterClicks) {
  window->focus(app.read(*form).field);
  // A frame has to exist before the handler is added. This form never registers one in its own
  // render, so the test does it by hand.
  window->prepare_frame();
  window->handle_input(app.read(*form).field, std::make_unique<FakeTextHandler>(&log));
  // No binding matches shift-a, so its text goes to the input handler of the focused element.
  EXPECT_TRUE(press("shift-a", "A"));
  // A key typed after the field changed, before the next paint, still reaches it.
  app.update(*form, [](Form&, Context<Form>& cx) { cx.notify(); });
  // Builds a new frame in which nobody registers a handler. The old one has to be carried over
  // because focus has not moved; otherwise the "b" would be lost.
  window->prepare_frame();
  EXPECT_TRUE(press("b", "b"));
  EXPECT_EQ(log, (std::vector<std::string>{"replace none 'A'", "replace none 'b'"}));

  log.clear();
  window->focus(app.read(*form).outer);  // the field's handler goes with the next frame
  window->prepare_frame();
  // Neither a binding nor a handler takes the key now, so the press is not handled and the log
  // stays empty.
  EXPECT_FALSE(press("b", "b"));
  EXPECT_TRUE(log.empty());

  // Enter is bound in the field; on another focused clickable element it clicks.
  EXPECT_FALSE(press("space", " ")) << "the outer element is not clickable";
}

TEST_F(KeyDispatchTest, APressFocusesTheDeepestElementTrackingFocus) {
  EXPECT_FALSE(window->focused());
  // The point lies inside both elements, and both track focus. The deeper one gets it.
  system.hosts()[0]->click({10, 10});
  EXPECT_EQ(window->focused(), app.read(*form).field);
  // Shows that the press changed the key context too: escape reaches the field's Cancel.
  EXPECT_TRUE(press("escape"));
  EXPECT_EQ(log.back(), "cancel");
  // Outside the 50 by 50 field, so only the outer element is hit.
  system.hosts()[0]->click({80, 80});
  EXPECT_EQ(window->focused(), app.read(*form).outer);
}

TEST_F(KeyDispatchTest, KeyboardClicksAreToldApart) {
  window->focus(app.read(*form).field);
  // Enter is the field's Submit; space is a keyboard click.
  EXPECT_TRUE(press("space", " "));
  // Space has no binding and no text handler is registered here, so it falls through to clicking
  // the focused element.
  EXPECT_EQ(log, std::vector<std::string>{"keyboard click"});
  system.hosts()[0]->click({10, 10});
  EXPECT_EQ(log.back(), "mouse click");
}

// A field registers its handler after layout while focused; input-method events reach it.
struct Field {
  FocusHandle focus = FocusHandle::create();
  std::vector<std::string>* log;
  Element render(Window&, Context<Field>&) {
    return div().child(div()
                           .id("line")
                           .w(80)
                           .h(20)
                           .track_focus(focus)
                           .key_context("TextInput")
                           .after_layout([this](const ElementLayout& layout, Window& w, App&) {
                             // Without this check an unfocused field would register too, and the
                             // window would offer it to the input method.
                             if (!w.is_focused(focus)) return;
                             // A new handler for every layout, since the window takes ownership
                             // and the bounds may have changed.
                             auto handler = std::make_unique<FakeTextHandler>(log);
                             handler->bounds = layout.bounds;
                             w.handle_input(focus, std::move(handler));
                           }));
  }
};

TEST_F(KeyDispatchTest, InputMethodEventsReachTheFocusedFieldOnly) {
  // A second window next to the fixture's form, so its host is the last in the list, not the
  // first.
  auto handle = app.open_window<Field>(
      {.size = {100, 40}}, [&](Window&, App& app) { return app.insert(Field{.log = &log}); });
  Window& w = *app.window(handle->id());
  w.prepare_frame();
  QInputMethodEvent commit;
  commit.setCommitString("x");
  w.host_input_method(commit);
  EXPECT_TRUE(log.empty()) << "not focused: no handler";
  EXPECT_FALSE(w.host_input_method_query(Qt::ImEnabled).toBool());

  w.focus(app.read(*app.window(handle->id())->root().entity.downcast<Field>()).focus);
  // Focus alone registers nothing: a new frame must run the after-layout step, which now finds the
  // field focused.
  w.prepare_frame();
  w.host_input_method(commit);
  EXPECT_EQ(log, std::vector<std::string>{"replace none 'x'"});
  // The answer is the field's laid-out box, as the handler's bounds were replaced after layout.
  EXPECT_EQ(w.host_input_method_query(Qt::ImCursorRectangle).toRectF(), QRectF(0, 0, 80, 20));

  // The field's notices reach the platform's input method, in order.
  w.input_method_notice(InputNotice::Text);
  w.input_method_notice(InputNotice::Selection);
  EXPECT_EQ(system.hosts().back()->input_notices,
            (std::vector<InputNotice>{InputNotice::Text, InputNotice::Selection}));
}

TEST(InputMethodTest, EventsBecomeHandlerCalls) {
  kit_test::ensure_qt_app();
  std::vector<std::string> log;
  FakeTextHandler handler(&log);

  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("é"));
  apply_input_method_event(handler, commit);

  // In Qt's cursor attribute the first number is the position within the composed text and the
  // second only says whether the cursor is visible. It therefore becomes the empty selection 1..1,
  // not a range one unit long.
  QList<QInputMethodEvent::Attribute> cursor{{QInputMethodEvent::Cursor, 1, 1}};
  QInputMethodEvent preedit(QString::fromUtf8("ni"), cursor);
  apply_input_method_event(handler, preedit);

  QInputMethodEvent finish;
  finish.setCommitString(QString::fromUtf8("你"));
  apply_input_method_event(handler, finish);

  // Composed text without a cursor attribute gives no selection at all, rather than one at a
  // guessed position.
  apply_input_method_event(handler, QInputMethodEvent(QString("x"), {}));
  // An event with neither composed nor committed text becomes a replacement by nothing, which
  // removes the marked text.
  apply_input_method_event(handler, QInputMethodEvent());  // composition cancelled

  QInputMethodEvent replace;
  // Qt counts the start from the cursor, while the handler wants positions from the start of the
  // text: caret 5 and offset -5 with length 5 give 0..5.
  replace.setCommitString("Hello", -5, 5);  // the five units before the caret
  apply_input_method_event(handler, replace);

  EXPECT_EQ(log, (std::vector<std::string>{"replace none 'é'", "mark none 'ni' 1..1",
                                           "replace none '你'", "mark none 'x' none",
                                           "replace none ''", "replace 0..5 'Hello'"}));
}

TEST(InputMethodTest, QueriesAnswerFromTheHandler) {
  kit_test::ensure_qt_app();
  std::vector<std::string> log;
  FakeTextHandler handler(&log);
  // Having no handler is a normal state: the query answers "not enabled" instead of needing one.
  EXPECT_EQ(answer_input_method_query(nullptr, Qt::ImEnabled).toBool(), false);
  EXPECT_EQ(answer_input_method_query(&handler, Qt::ImEnabled).toBool(), true);
  // The handler's caret has zero width, and the answer widens it to 1 so that the rectangle is not
  // empty.
  EXPECT_EQ(answer_input_method_query(&handler, Qt::ImCursorRectangle).toRectF(),
            QRectF(10, 2, 1, 16));
  EXPECT_EQ(answer_input_method_query(&handler, Qt::ImSurroundingText).toString(), "hello");
  EXPECT_EQ(answer_input_method_query(&handler, Qt::ImCursorPosition).toInt(), 5);
  EXPECT_EQ(answer_input_method_query(&handler, Qt::ImInputItemClipRectangle).toRectF(),
            QRectF(0, 0, 80, 20));
  // The handler does not override this call. The inherited version answers from bounds_for_range
  // with a single rectangle.
  EXPECT_EQ(handler.rects_for_range({0, 2}), std::vector<Rect>{rect(10, 2, 0, 16)});
}

TEST(ClipboardTest, QtClipboardRoundTripsText) {
  kit_test::ensure_qt_app();
  QtClipboard clipboard;
  // The check mark lies outside ASCII, so a faulty conversion between UTF-8 and Qt's strings would
  // show.
  clipboard.write_text("room-42 ✓");
  EXPECT_EQ(clipboard.read_text(), std::optional<std::string>("room-42 ✓"));
}

}  // namespace
