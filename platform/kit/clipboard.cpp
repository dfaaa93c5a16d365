/*
 * Reads and writes the system clipboard as plain text through Qt, converting between QString and
 * UTF-8, with nullopt when it offers no text.
 */
#include "platform/kit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kit {

std::optional<std::string> QtClipboard::read_text() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

void QtClipboard::write_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace kit
