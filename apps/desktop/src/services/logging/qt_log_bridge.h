// Routes Qt's own messages (qDebug, qWarning, ... and logging categories) into the
// process's logging: the target is the Qt category ("qt" for the default one), so the
// same filter decides. Installed once by install_logging.
#pragma once

namespace orvix_desktop::logging {

void install_qt_log_bridge();

}  // namespace orvix_desktop::logging
