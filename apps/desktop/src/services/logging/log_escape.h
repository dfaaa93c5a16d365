// Log text made safe to write as one line. A record's message often carries outside text (a
// member's packet, a name, a server's answer, a file name); written as it came, a line feed in it
// starts a forged record and an escape sequence drives the reader's terminal.
//
// The filtering sink escapes every record's message this way, whatever logger wrote it, so no
// log call has to remember to. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvix_desktop::logging {

// Whether `text` holds anything escape_log_text would change.
[[nodiscard]] bool needs_log_escape(std::string_view text);

// `text` with line feed, carriage return and tab as "\n", "\r" and "\t", every other control
// character (C0, DEL, C1) and the line and paragraph separators as "\x1b" or "\u{85}", and each
// byte that is not part of valid UTF-8 as "\xff". Everything else, the backslash included, stays
// as it is.
[[nodiscard]] std::string escape_log_text(std::string_view text);

}  // namespace orvix_desktop::logging
