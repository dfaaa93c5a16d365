// The Qt border of text input: input-method events and queries turned into InputHandler calls.
//
// Qt counts text in UTF-16 code units, as the handler's ranges do; texts cross as UTF-8.
#pragma once

#include <QVariant>

#include "platform/kit/input/input_handler.h"

class QInputMethodEvent;

namespace kit {

// Applies a commit and/or a preedit (composition) to `handler`.
void apply_input_method_event(InputHandler& handler, const QInputMethodEvent& event);

// Answers an input-method query (Qt::InputMethodQuery); `handler` may be null (no focused
// field), which answers that input is not enabled.
[[nodiscard]] QVariant answer_input_method_query(InputHandler* handler, int query);

}  // namespace kit
