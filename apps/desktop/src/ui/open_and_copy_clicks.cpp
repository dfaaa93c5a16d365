/*
 * Builds click listeners that own their text or address, so the caller's string may go away after
 * the call. An address is checked when the click comes, not when the listener is built, and a
 * refusal or failed start ends in a logged warning.
 */
#include "apps/desktop/src/ui/open_and_copy_clicks.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"
#include "platform/kit/window_system/clipboard.h"

namespace orvix_desktop::ui {

bool is_web_address(std::string_view url) {
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                    QUrl::StrictMode);
  const QString scheme = parsed.scheme();
  return parsed.isValid() && (scheme == "https" || scheme == "http") && !parsed.host().isEmpty();
}

kit::MouseListener<kit::ClickEvent> copy_to_clipboard_on_click(std::string text) {
  return [text = std::move(text)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    // Without a clipboard the click does nothing.
    if (kit::Clipboard* clipboard = app.clipboard()) clipboard->write_text(text);
  };
}

kit::MouseListener<kit::ClickEvent> open_url_on_click(std::string url) {
  return [url = std::move(url)](const kit::ClickEvent&, kit::Window&, kit::App&) {
    if (!is_web_address(url)) {
      logging::logger(logging::Target::Ui)->warn("open {:?}: not a web address", url);
      return;
    }
    // The address is one argument of its own, with no shell to interpret it. The result tells only
    // whether xdg-open started, not whether a page opened.
    if (!QProcess::startDetached(
            QStringLiteral("xdg-open"),
            QStringList{QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))})) {
      logging::logger(logging::Target::Ui)->warn("open {:?}: xdg-open could not be started", url);
    }
  };
}

}  // namespace orvix_desktop::ui
