// The platform's open-URL callback: URLs the system asks the program to open, at launch
// or while it runs, go into the launch's URL queue for the deep-link task.
//
// Usage (main thread, once the UI application exists):
//   install_open_url_callback(*QCoreApplication::instance(), launch.urls);
//
// The UI kit delivers each such request as a file-open event on the application object;
// the callback queues its URL. The callback object belongs to the application and ends
// with it; it runs on the main thread.
#pragma once

#include "apps/desktop/src/state/shell/url_queue.h"

#include <memory>
#include <span>
#include <string>

class QCoreApplication;

namespace orvix_desktop::app {

// Puts each URL into `queue`, in order. A URL the queue refuses (its reader is gone) is
// dropped.
void queue_opened_urls(shell::UrlQueue& queue, std::span<const std::string> urls);

// Registers the callback on `app`: from now on every URL the system asks the program to
// open is queued in `queue`.
void install_open_url_callback(QCoreApplication& app, std::shared_ptr<shell::UrlQueue> queue);

}  // namespace orvix_desktop::app
