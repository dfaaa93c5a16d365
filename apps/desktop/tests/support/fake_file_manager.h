// A file manager on the test's D-Bus session bus (org.freedesktop.FileManager1), which records
// the items it is asked to show, for tests of "Show in folder".
//
//   FakeFileManager manager;
//   if (!manager.registered()) GTEST_SKIP() << "no session bus";
//   ... click "Show in folder" ...
//   EXPECT_EQ(manager.wait_for_items(), QStringList{"file:///tmp/x/call.m4a"});
#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <memory>

namespace desktop_test {

class FakeFileManager {
 public:
  FakeFileManager();
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;

  // Whether the service name is ours on the session bus.
  [[nodiscard]] bool registered() const { return registered_; }
  // Runs the Qt event loop until a ShowItems call came (at most 5 s); the URIs it asked for.
  QStringList wait_for_items();

 private:
  class Object;
  std::unique_ptr<Object> object_;
  QDBusConnection bus_;
  bool registered_ = false;
};

}  // namespace desktop_test
