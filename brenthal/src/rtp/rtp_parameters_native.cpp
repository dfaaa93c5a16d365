/*
 * Translates RTP settings between the bridge's plain records and libwebrtc's own structures, one
 * overload of to_native or from_native per type. The larger conversions are built from the smaller
 * ones: parameters convert their codecs and encodings, and codecs convert their feedback entries
 * and key-value lists. Two small helpers turn a has-flag and value into an optional and back, and
 * a shared pair of templates handles the members common to codec capabilities and codec
 * parameters. The functions keep no state, so they can be called in any order, each returning a
 * newly built result.
 */
#include "brenthal/src/rtp/rtp_parameters_native.h"

#include <concepts>

namespace brenthal {
// Helpers below stay in the bridge namespace so that overload resolution sees every conversion.

template <typename T>
absl::optional<T> optional_of(bool has, T value) {
  // The value is ignored when the flag is clear. A record with has_max_bitrate_bps false and
  // max_bitrate_bps 0 therefore gives an empty optional, not a limit of 0.
  return has ? absl::optional<T>(value) : absl::nullopt;
}

// The value's type may differ from the optional's, which lets enumerations land in int32_t
// members. An empty optional clears the flag but leaves the value untouched, so callers pass the
// members of a fresh record, whose defaults then remain.
template <typename T, typename U>
void read_optional(const absl::optional<T>& from, bool& has, U& value) {
  has = from.has_value();
  if (from) value = static_cast<U>(*from);
}

webrtc::RtcpFeedback to_native(const RtcpFeedbackRecord& record) {
  webrtc::RtcpFeedback out;
  out.type = static_cast<webrtc::RtcpFeedbackType>(record.type);
  // Without the flag the native member keeps its own default, and the number in the record is not
  // looked at.
  if (record.has_message_type)
    out.message_type = static_cast<webrtc::RtcpFeedbackMessageType>(record.message_type);
  return out;
}

RtcpFeedbackRecord from_native(const webrtc::RtcpFeedback& feedback) {
  RtcpFeedbackRecord out;
  out.type = static_cast<int32_t>(feedback.type);
  read_optional(feedback.message_type, out.has_message_type, out.message_type);
  return out;
}

// Inserts in list order: a key that repeats keeps its first value.
std::map<std::string, std::string> to_native(const std::vector<KeyValue>& parameters) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : parameters) out.emplace(key, value);
  return out;
}

// A map iterates in ascending key order, so a list sent through both conversions comes back
// sorted: b=1, a=2 returns as a=2, b=1.
std::vector<KeyValue> from_native(const std::map<std::string, std::string>& parameters) {
  return {parameters.begin(), parameters.end()};
}

// Each of `items` as a `To`, by its to_native or from_native conversion, whichever gives one.
template <typename To, typename From>
std::vector<To> convert_all(const std::vector<From>& items) {
  std::vector<To> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    // The choice is made at compile time for each element type, and the branch not taken is
    // discarded, so a type needs a conversion in one direction only. For libwebrtc element types,
    // argument-dependent lookup does not search this namespace, so their from_native overload must
    // be declared before this template.
    if constexpr (requires {
                    { to_native(item) } -> std::same_as<To>;
                  }) {
      out.push_back(to_native(item));
    } else {
      out.push_back(from_native(item));
    }
  }
  return out;
}

// With no NUL present, find returns npos and substr keeps the whole text. Otherwise the NUL and
// everything after it are dropped: the five characters a, b, NUL, c, d become "ab".
std::string cut_at_nul(const std::string& text) { return text.substr(0, text.find('\0')); }

// The members a codec's capability and its parameters share, both ways.
template <typename Native, typename Record>
Native codec_to_native(const Record& record) {
  Native out;
  out.name = cut_at_nul(record.name);
  // The cast does no range check, so the record must hold one of libwebrtc's own media kind
  // numbers.
  out.kind = static_cast<cricket::MediaType>(record.kind);
  out.clock_rate = optional_of<int>(record.has_clock_rate, record.clock_rate);
  out.num_channels = optional_of<int>(record.has_channels, record.channels);
  out.rtcp_feedback = convert_all<webrtc::RtcpFeedback>(record.rtcp_feedback);
  out.parameters = to_native(record.parameters);
  return out;
}

template <typename Record, typename Native>
Record codec_from_native(const Native& codec) {
  Record out;
  // Computed by a method on the native codec rather than stored in a field, which is why
  // codec_to_native does not read the record's mime_type.
  out.mime_type = codec.mime_type();
  out.name = codec.name;
  out.kind = static_cast<int32_t>(codec.kind);
  read_optional(codec.clock_rate, out.has_clock_rate, out.clock_rate);
  read_optional(codec.num_channels, out.has_channels, out.channels);
  out.rtcp_feedback = convert_all<RtcpFeedbackRecord>(codec.rtcp_feedback);
  out.parameters = from_native(codec.parameters);
  return out;
}

webrtc::RtpCodecCapability to_native(const RtpCodecCapabilityRecord& record) {
  auto out = codec_to_native<webrtc::RtpCodecCapability>(record);
  // A capability's payload type is only a preference and may be absent, unlike the plain
  // payload_type of codec parameters.
  out.preferred_payload_type =
      optional_of<int>(record.has_preferred_payload_type, record.preferred_payload_type);
  return out;
}

RtpCodecCapabilityRecord from_native(const webrtc::RtpCodecCapability& codec) {
  auto out = codec_from_native<RtpCodecCapabilityRecord>(codec);
  read_optional(codec.preferred_payload_type, out.has_preferred_payload_type,
                out.preferred_payload_type);
  return out;
}

webrtc::RtpCodecParameters to_native(const RtpCodecParametersRecord& record) {
  auto out = codec_to_native<webrtc::RtpCodecParameters>(record);
  out.payload_type = record.payload_type;
  return out;
}

RtpCodecParametersRecord from_native(const webrtc::RtpCodecParameters& codec) {
  auto out = codec_from_native<RtpCodecParametersRecord>(codec);
  out.payload_type = codec.payload_type;
  return out;
}

webrtc::RtpEncodingParameters to_native(const RtpEncodingParametersRecord& record) {
  webrtc::RtpEncodingParameters out;
  // Kept unsigned throughout, since an SSRC uses all 32 bits: 4000000000 would not fit in an int.
  out.ssrc = optional_of<uint32_t>(record.has_ssrc, record.ssrc);
  out.bitrate_priority = record.bitrate_priority;
  out.network_priority = static_cast<webrtc::Priority>(record.network_priority);
  out.max_bitrate_bps = optional_of<int>(record.has_max_bitrate_bps, record.max_bitrate_bps);
  out.min_bitrate_bps = optional_of<int>(record.has_min_bitrate_bps, record.min_bitrate_bps);
  out.max_framerate = optional_of<double>(record.has_max_framerate, record.max_framerate);
  out.num_temporal_layers =
      optional_of<int>(record.has_num_temporal_layers, record.num_temporal_layers);
  out.scale_resolution_down_by =
      optional_of<double>(record.has_scale_resolution_down_by, record.scale_resolution_down_by);
  if (record.has_scalability_mode) out.scalability_mode = cut_at_nul(record.scalability_mode);
  out.active = record.active;
  out.rid = cut_at_nul(record.rid);
  out.adaptive_ptime = record.adaptive_ptime;
  return out;
}

// Absent optionals leave the record's defaults behind. A missing scale_resolution_down_by gives a
// clear flag and the value 0, which is not a usable scale, so readers must test the flag first.
RtpEncodingParametersRecord from_native(const webrtc::RtpEncodingParameters& encoding) {
  RtpEncodingParametersRecord out;
  read_optional(encoding.ssrc, out.has_ssrc, out.ssrc);
  out.bitrate_priority = encoding.bitrate_priority;
  out.network_priority = static_cast<int32_t>(encoding.network_priority);
  read_optional(encoding.max_bitrate_bps, out.has_max_bitrate_bps, out.max_bitrate_bps);
  read_optional(encoding.min_bitrate_bps, out.has_min_bitrate_bps, out.min_bitrate_bps);
  read_optional(encoding.max_framerate, out.has_max_framerate, out.max_framerate);
  read_optional(encoding.num_temporal_layers, out.has_num_temporal_layers, out.num_temporal_layers);
  read_optional(encoding.scale_resolution_down_by, out.has_scale_resolution_down_by,
                out.scale_resolution_down_by);
  out.has_scalability_mode = encoding.scalability_mode.has_value();
  if (encoding.scalability_mode) out.scalability_mode = *encoding.scalability_mode;
  out.active = encoding.active;
  out.rid = encoding.rid;
  out.adaptive_ptime = encoding.adaptive_ptime;
  return out;
}

webrtc::RtpParameters to_native(const RtpParametersRecord& record) {
  webrtc::RtpParameters out;
  // libwebrtc checks this id when a sender's parameters are set, so it has to be carried back from
  // the parameters that were read.
  out.transaction_id = cut_at_nul(record.transaction_id);
  out.mid = cut_at_nul(record.mid);
  for (const auto& codec : record.codecs) out.codecs.push_back(to_native(codec));
  for (const auto& extension : record.header_extensions) {
    webrtc::RtpExtension native;
    native.uri = cut_at_nul(extension.uri);
    native.id = extension.id;
    native.encrypt = extension.encrypt;
    out.header_extensions.push_back(std::move(native));
  }
  for (const auto& encoding : record.encodings) out.encodings.push_back(to_native(encoding));
  out.rtcp.ssrc = optional_of<uint32_t>(record.has_rtcp_ssrc, record.rtcp_ssrc);
  out.rtcp.cname = cut_at_nul(record.rtcp_cname);
  out.rtcp.reduced_size = record.rtcp_reduced_size;
  out.rtcp.mux = record.rtcp_mux;
  // When the flag is clear, the native structure's own default stays in place.
  if (record.has_degradation_preference)
    out.degradation_preference =
        static_cast<webrtc::DegradationPreference>(record.degradation_preference);
  return out;
}

RtpParametersRecord from_native(const webrtc::RtpParameters& parameters) {
  RtpParametersRecord out;
  out.transaction_id = parameters.transaction_id;
  out.mid = parameters.mid;
  out.codecs = convert_all<RtpCodecParametersRecord>(parameters.codecs);
  // The braces fill RtpExtensionRecord by position, so their order must follow its declaration:
  // uri, id, encrypt.
  for (const auto& extension : parameters.header_extensions)
    out.header_extensions.push_back({extension.uri, extension.id, extension.encrypt});
  out.encodings = convert_all<RtpEncodingParametersRecord>(parameters.encodings);
  read_optional(parameters.rtcp.ssrc, out.has_rtcp_ssrc, out.rtcp_ssrc);
  out.rtcp_cname = parameters.rtcp.cname;
  out.rtcp_reduced_size = parameters.rtcp.reduced_size;
  out.rtcp_mux = parameters.rtcp.mux;
  read_optional(parameters.degradation_preference, out.has_degradation_preference,
                out.degradation_preference);
  return out;
}

RtpCapabilitiesRecord from_native(const webrtc::RtpCapabilities& capabilities) {
  RtpCapabilitiesRecord out;
  out.codecs = convert_all<RtpCodecCapabilityRecord>(capabilities.codecs);
  for (const auto& extension : capabilities.header_extensions) {
    RtpHeaderExtensionCapabilityRecord record;
    record.uri = extension.uri;
    // An absent preferred id leaves 0 with the flag clear, so 0 alone does not mean an id was
    // given.
    read_optional(extension.preferred_id, record.has_preferred_id, record.preferred_id);
    record.preferred_encrypt = extension.preferred_encrypt;
    record.direction = static_cast<int32_t>(extension.direction);
    out.header_extensions.push_back(std::move(record));
  }
  for (auto mechanism : capabilities.fec) out.fec.push_back(static_cast<int32_t>(mechanism));
  return out;
}

webrtc::RtpTransceiverInit to_native(const RtpTransceiverInitRecord& record) {
  webrtc::RtpTransceiverInit out;
  // The record's default of 0 becomes send-receive. As with the other enumerations, the number is
  // cast unchecked.
  out.direction = static_cast<webrtc::RtpTransceiverDirection>(record.direction);
  out.stream_ids = record.stream_ids;
  for (const auto& encoding : record.send_encodings)
    out.send_encodings.push_back(to_native(encoding));
  return out;
}

}  // namespace brenthal
