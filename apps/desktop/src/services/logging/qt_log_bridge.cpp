/*
 * Sends each Qt message to the logger named after its category, at the matching spdlog level.
 * Installing it replaces the message handler for the whole process.
 */
#include "apps/desktop/src/services/logging/qt_log_bridge.h"

#include "apps/desktop/src/services/logging/logger.h"

#include <QString>
#include <QtGlobal>

#include <cstring>
#include <string>

namespace orvix_desktop::logging {
namespace {

spdlog::level::level_enum level_of(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return spdlog::level::debug;
    case QtInfoMsg:
      return spdlog::level::info;
    case QtWarningMsg:
      return spdlog::level::warn;
    case QtCriticalMsg:
    case QtFatalMsg:
      return spdlog::level::err;
  }
  return spdlog::level::warn;
}

void forward(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const char* category = context.category;
  const bool plain = category == nullptr || std::strcmp(category, "default") == 0;
  auto target = library_logger(plain ? "qt" : category);
  const auto level = level_of(type);
  // The text is passed as an argument because braces in a Qt message would otherwise be read as
  // format fields.
  if (target->should_log(level)) target->log(level, "{}", message.toStdString());
  // Qt ends the process once the handler returns from a fatal message.
  if (type == QtFatalMsg) target->flush();
}

}  // namespace

void install_qt_log_bridge() { qInstallMessageHandler(&forward); }

}  // namespace orvix_desktop::logging
