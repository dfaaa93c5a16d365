/*
 * Claims the file manager's bus name on a named connection of its own and records the URIs of
 * ShowItems calls. Calls are delivered through Qt's event loop, which wait_for_items() therefore
 * runs.
 */
#include "apps/desktop/tests/support/fake_file_manager.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QString>

namespace desktop_test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kConnection = QStringLiteral("orvix-test-file-manager");

}  // namespace

class FakeFileManager::Object : public QDBusVirtualObject {
 public:
  QStringList items;
  bool called = false;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // False marks the message as not handled, so neither items nor called changes.
    if (message.member() != QStringLiteral("ShowItems") || message.arguments().isEmpty()) {
      return false;
    }
    items = message.arguments().front().toStringList();
    called = true;
    // The empty reply lets a caller that waits for an answer go on.
    connection.send(message.createReply());
    return true;
  }
};

FakeFileManager::FakeFileManager()
    : object_(std::make_unique<Object>()),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
  // The object is registered before the name, so whoever sees the name finds the object behind it.
  // A failed step skips the rest.
  registered_ = bus_.isConnected() &&
                bus_.registerVirtualObject(kPath, object_.get()) &&
                bus_.registerService(kService);
}

FakeFileManager::~FakeFileManager() {
  if (bus_.isConnected()) {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
  }
  QDBusConnection::disconnectFromBus(kConnection);
}

QStringList FakeFileManager::wait_for_items() {
  const QDeadlineTimer deadline(5000);
  // called is not reset, so after a first call this returns at once with the latest items; after a
  // timeout the list is empty.
  while (!object_->called && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return object_->items;
}

}  // namespace desktop_test
