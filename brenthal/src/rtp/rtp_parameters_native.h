// Bridge-internal: field-by-field conversions between the RTP records of rtp_parameters.h and
// libwebrtc's own. Texts from the records are cut at their first NUL character on the way in,
// except codec parameter keys and values and stream ids, which are copied whole. Conversions
// never fail on values: libwebrtc validates them where they are used. Pure; any thread.

#pragma once

#include "api/rtp_parameters.h"
#include "api/rtp_transceiver_interface.h"
#include "brenthal/src/rtp/rtp_parameters.h"

namespace brenthal {

[[nodiscard]] webrtc::RtpCodecCapability to_native(const RtpCodecCapabilityRecord& record);
[[nodiscard]] RtpCodecCapabilityRecord from_native(const webrtc::RtpCodecCapability& codec);

[[nodiscard]] webrtc::RtpCodecParameters to_native(const RtpCodecParametersRecord& record);
[[nodiscard]] RtpCodecParametersRecord from_native(const webrtc::RtpCodecParameters& codec);

[[nodiscard]] webrtc::RtpEncodingParameters to_native(const RtpEncodingParametersRecord& record);
[[nodiscard]] RtpEncodingParametersRecord from_native(
    const webrtc::RtpEncodingParameters& encoding);

[[nodiscard]] webrtc::RtpParameters to_native(const RtpParametersRecord& record);
[[nodiscard]] RtpParametersRecord from_native(const webrtc::RtpParameters& parameters);

[[nodiscard]] RtpCapabilitiesRecord from_native(const webrtc::RtpCapabilities& capabilities);

[[nodiscard]] webrtc::RtpTransceiverInit to_native(const RtpTransceiverInitRecord& record);

// `text` up to its first NUL character.
[[nodiscard]] std::string cut_at_nul(const std::string& text);

}  // namespace brenthal
