/*
 * Hands out the engine's logger and makes none of its own.
 */
#include "stt/log.h"

#include "platform/speech/log.h"

namespace orvix_stt {

spdlog::logger& stt_log() { return speech::log(); }

}  // namespace orvix_stt
