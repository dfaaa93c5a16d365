#include "apps/desktop/src/app/open_urls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileOpenEvent>
#include <QObject>
#include <QUrl>

namespace orvix_desktop::app {
namespace {

// Watches the application object for the kit's open-URL requests.
class OpenUrlFilter final : public QObject {
 public:
  OpenUrlFilter(std::shared_ptr<shell::UrlQueue> queue, QObject* parent)
      : QObject(parent), queue_(std::move(queue)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
    // The encoded form, so that the deep-link parser sees the text the system sent.
    const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    queue_opened_urls(*queue_, std::span(&text, 1));
    return true;
  }

 private:
  const std::shared_ptr<shell::UrlQueue> queue_;
};

}  // namespace

void queue_opened_urls(shell::UrlQueue& queue, std::span<const std::string> urls) {
  for (const std::string& url : urls) (void)queue.push(url);
}

void install_open_url_callback(QCoreApplication& app, std::shared_ptr<shell::UrlQueue> queue) {
  // Parented to the application, so it is deleted with it.
  app.installEventFilter(new OpenUrlFilter(std::move(queue), &app));
}

}  // namespace orvix_desktop::app
