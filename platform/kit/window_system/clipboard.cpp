#include "platform/kit/window_system/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kit {

std::optional<std::string> QtClipboard::read_text() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

bool QtClipboard::write_text(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString value = QString::fromStdString(text);
  clipboard->setText(value);
  // When the window system refused the clipboard to us, it still holds another text.
  return clipboard->text() == value;
}

}  // namespace kit
