#include "platform/kit/text/fonts.h"

#include <fontconfig/fontconfig.h>

#include <spdlog/spdlog.h>
#include <QFontDatabase>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kit {
namespace {

constexpr const char* kFontDir = "/usr/share/fonts/opentype/inter/";
constexpr const char* kFaces[] = {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf",
                                  "Inter-Bold.otf",    "Inter-Light.otf",  "Inter-Italic.otf"};

// The registration running on its own thread. Started and ended on the main thread; the thread
// writes `result` only, which the main thread reads after joining it.
struct Loading {
  std::thread thread;
  std::expected<void, Error> result;
};

// Never destroyed: a process that ends through exit() before the wait would otherwise end in
// std::terminate, from the destructor of a thread never joined.
Loading& loading() {
  static Loading* const state = new Loading;
  return *state;
}

std::expected<void, Error> register_faces() {
  static bool loaded = false;
  if (loaded) return {};
  int count = 0;
  for (const char* face : kFaces) {
    if (QFontDatabase::addApplicationFont(QString(kFontDir) + face) >= 0) ++count;
  }
  if (count == 0) {
    return std::unexpected(Error{Error::Kind::WindowSystem, "the Inter font is not installed"});
  }
  loaded = true;
  return {};
}

}  // namespace

std::expected<void, Error> load_ui_fonts() {
  Loading& state = loading();
  if (state.thread.joinable()) {
    state.thread.join();
    if (!state.result) return std::move(state.result);
  }
  return register_faces();
}

void start_loading_ui_fonts() {
  Loading& state = loading();
  if (state.thread.joinable()) return;
  state.thread = std::thread([&state] { state.result = register_faces(); });
}

void wait_for_ui_fonts() {
  Loading& state = loading();
  if (!state.thread.joinable()) return;
  state.thread.join();
  if (!state.result) {
    spdlog::warn("[kit] {}; text falls back to the system font", state.result.error().message);
  }
}

bool fonts_cover(std::string_view utf8) {
  wait_for_ui_fonts();
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  for (const uint c : text.toUcs4()) {
    QFontDatabase::WritingSystem system = QFontDatabase::Any;
    switch (QChar::script(c)) {
      case QChar::Script_Han:
        system = QFontDatabase::SimplifiedChinese;
        break;
      case QChar::Script_Hiragana:
      case QChar::Script_Katakana:
        system = QFontDatabase::Japanese;
        break;
      case QChar::Script_Hangul:
        system = QFontDatabase::Korean;
        break;
      default:
        continue;
    }
    if (QFontDatabase::families(system).isEmpty()) return false;
  }
  return true;
}

std::jthread read_font_configuration() {
  // A failure here is Qt's to meet again when it asks; it reads the configuration itself then.
  return std::jthread([] { (void)FcInit(); });
}

}  // namespace kit
