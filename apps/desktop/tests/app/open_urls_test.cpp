// The open-URL callback: the system's requests reach the deep-link queue in order.

#include "apps/desktop/src/app/open_urls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QUrl>

#include <string>
#include <vector>

namespace orvix_desktop::app {
namespace {

// try_pop() gives nothing once the queue is empty, which ends the loop without waiting for more.
std::vector<std::string> drain(shell::UrlQueue& queue) {
  std::vector<std::string> out;
  while (auto url = queue.try_pop()) out.push_back(std::move(*url));
  return out;
}

TEST(OpenUrls, QueuesEachUrlInOrderAndDropsThemOnceTheReaderIsGone) {
  shell::UrlQueue queue;
  const std::vector<std::string> first = {"orvix://join?room=a", "orvix://join?room=b"};
  queue_opened_urls(queue, first);
  EXPECT_EQ(drain(queue), first);

  // After close() a new URL is dropped without an error, so the late request must leave nothing to
  // drain.
  queue.close();
  const std::vector<std::string> late = {"orvix://join?room=c"};
  queue_opened_urls(queue, late);
  EXPECT_TRUE(drain(queue).empty());
}

TEST(OpenUrls, FileOpenEventsOnTheApplicationReachTheQueue) {
  // QCoreApplication keeps references to argc and argv, so they are declared before it and outlive
  // it.
  int argc = 1;
  char name[] = "desktop_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  auto queue = std::make_shared<shell::UrlQueue>();
  install_open_url_callback(app, queue);

  // The encoded space %20 must come out unchanged; decoding it would give "r 1".
  QFileOpenEvent first(QUrl("orvix://join?room=r%201"));
  QFileOpenEvent second(QUrl("orvix://join?room=r2"));
  // sendEvent() delivers at once, so no event loop is needed, and true means that the event was
  // handled.
  EXPECT_TRUE(QCoreApplication::sendEvent(&app, &first));
  EXPECT_TRUE(QCoreApplication::sendEvent(&app, &second));
  // An unrelated event must add nothing to the queue, as the exact list below confirms.
  QEvent other(QEvent::User);
  QCoreApplication::sendEvent(&app, &other);

  // The text keeps its encoding, as the system sent it.
  EXPECT_EQ(drain(*queue),
            (std::vector<std::string>{"orvix://join?room=r%201", "orvix://join?room=r2"}));
}

}  // namespace
}  // namespace orvix_desktop::app
