// The UI font registered on a thread of its own while the first window is set up: text made
// meanwhile waits for every face of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <cstdlib>

#include "platform/kit/text/fonts.h"
#include "platform/kit/text/text_system.h"

namespace {

// Exits 0 when a bold font made just after the registration started is Inter, with all six
// faces registered by then.
[[noreturn]] void make_text_while_the_font_registers() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "kit_tests";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  kit::start_loading_ui_fonts();
  kit::TextSystem text;
  kit::TextStyle style;
  style.family = kit::kUiFontFamily;
  style.weight = 700;
  const QFont& font = text.font(style);
  // Read at once: the registration takes some milliseconds. The process's application fonts
  // are numbered from 0 as they are registered; the sixth face is the last.
  const bool every_face =
      QFontDatabase::applicationFontFamilies(5) == QStringList{kit::kUiFontFamily};
  const QFontInfo info(font);
  std::_Exit(every_face && info.family() == kit::kUiFontFamily && info.bold() ? 0 : 1);
}

TEST(UiFontsDeathTest, TextMadeWhileTheFontRegistersHasEveryFace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child is a new run of this binary, whose Qt has registered no font yet.
  EXPECT_EXIT(make_text_while_the_font_registers(), testing::ExitedWithCode(0), "");
}

}  // namespace
