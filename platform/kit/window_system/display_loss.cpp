#include "platform/kit/window_system/display_loss.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/kit/async/main_thread.h"

namespace kit {
namespace {

// How long a thread other than the main one that met the broken connection is held back: the
// main thread's connection broke too, and it ends the process once `lost` has run.
constexpr std::chrono::seconds kOtherThreadHold{5};

// Read by every thread's messages; kept after the watch has gone, for a message that reached
// the watch just before the handler was put back.
std::atomic<QtMessageHandler> g_previous{nullptr};
std::function<void()>* g_lost = nullptr;  // main thread only
bool g_reported = false;                  // main thread only

bool tells_connection_broke(QtMsgType type, const QString& message) {
  return type == QtWarningMsg && message.startsWith(QStringLiteral("The X11 connection broke"));
}

void watch(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (const QtMessageHandler previous = g_previous.load(); previous != nullptr) {
    previous(type, context, message);
  }
  if (!tells_connection_broke(type, message)) return;
  if (!on_main_thread()) {
    // Xlib ends the process from this thread as soon as the handler returns.
    std::this_thread::sleep_for(kOtherThreadHold);
    return;
  }
  if (g_lost != nullptr && !std::exchange(g_reported, true)) (*g_lost)();
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> lost) {
  KIT_DCHECK_MAIN_THREAD();
  g_lost = new std::function<void()>(std::move(lost));
  g_reported = false;
  g_previous = qInstallMessageHandler(&watch);
}

DisplayLossWatch::~DisplayLossWatch() {
  qInstallMessageHandler(g_previous.load());
  delete std::exchange(g_lost, nullptr);
}

}  // namespace kit
