// RTP settings as plain records: codecs and header extensions a peer can send or receive, the
// parameters of a sender or receiver, and the initial settings of a new transceiver.
//
// Records hold only numbers, flags, owned texts and owned lists. An optional number is a has-
// flag and a value that counts only when the flag is set. Enumerations carry libwebrtc's own
// numbers (media kind: 0 audio, 1 video, 2 data, 3 unsupported; transceiver direction 0..4;
// network priority 0..3; degradation preference; RTCP feedback type and message type; FEC
// mechanism). The conversions to and from libwebrtc's records live in rtp_parameters_native.h.

#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brenthal {

using KeyValue = std::pair<std::string, std::string>;

struct RtcpFeedbackRecord {
  int32_t type = 0;
  bool has_message_type = false;
  int32_t message_type = 0;
  friend bool operator==(const RtcpFeedbackRecord&, const RtcpFeedbackRecord&) = default;
};

struct RtpCodecCapabilityRecord {
  std::string mime_type;  // filled from libwebrtc only ("video/VP8")
  std::string name;
  int32_t kind = 0;
  bool has_clock_rate = false;
  int32_t clock_rate = 0;
  bool has_preferred_payload_type = false;
  int32_t preferred_payload_type = 0;
  bool has_channels = false;
  int32_t channels = 0;
  std::vector<RtcpFeedbackRecord> rtcp_feedback;
  std::vector<KeyValue> parameters;  // from libwebrtc: ascending byte order of the keys
  friend bool operator==(const RtpCodecCapabilityRecord&,
                         const RtpCodecCapabilityRecord&) = default;
};

struct RtpHeaderExtensionCapabilityRecord {
  std::string uri;
  bool has_preferred_id = false;
  int32_t preferred_id = 0;
  bool preferred_encrypt = false;
  int32_t direction = 0;
};

struct RtpCapabilitiesRecord {
  std::vector<RtpCodecCapabilityRecord> codecs;
  std::vector<RtpHeaderExtensionCapabilityRecord> header_extensions;
  std::vector<int32_t> fec;
};

struct RtpCodecParametersRecord {
  std::string mime_type;  // filled from libwebrtc only
  std::string name;
  int32_t kind = 0;
  int32_t payload_type = 0;
  bool has_clock_rate = false;
  int32_t clock_rate = 0;
  bool has_channels = false;
  int32_t channels = 0;
  std::vector<RtcpFeedbackRecord> rtcp_feedback;
  std::vector<KeyValue> parameters;
  friend bool operator==(const RtpCodecParametersRecord&,
                         const RtpCodecParametersRecord&) = default;
};

struct RtpExtensionRecord {
  std::string uri;
  int32_t id = 0;
  bool encrypt = false;
  friend bool operator==(const RtpExtensionRecord&, const RtpExtensionRecord&) = default;
};

struct RtpEncodingParametersRecord {
  bool has_ssrc = false;
  uint32_t ssrc = 0;
  double bitrate_priority = 1.0;
  int32_t network_priority = 1;  // low
  bool has_max_bitrate_bps = false;
  int32_t max_bitrate_bps = 0;
  bool has_min_bitrate_bps = false;
  int32_t min_bitrate_bps = 0;
  bool has_max_framerate = false;
  double max_framerate = 0;
  bool has_num_temporal_layers = false;
  int32_t num_temporal_layers = 0;
  bool has_scale_resolution_down_by = false;
  double scale_resolution_down_by = 0;
  bool has_scalability_mode = false;
  std::string scalability_mode;
  bool active = true;
  std::string rid;
  bool adaptive_ptime = false;
  friend bool operator==(const RtpEncodingParametersRecord&,
                         const RtpEncodingParametersRecord&) = default;
};

struct RtpParametersRecord {
  std::string transaction_id;
  std::string mid;
  std::vector<RtpCodecParametersRecord> codecs;
  std::vector<RtpExtensionRecord> header_extensions;
  std::vector<RtpEncodingParametersRecord> encodings;
  bool has_rtcp_ssrc = false;
  uint32_t rtcp_ssrc = 0;
  std::string rtcp_cname;
  bool rtcp_reduced_size = false;
  bool rtcp_mux = true;
  bool has_degradation_preference = false;
  int32_t degradation_preference = 0;
  friend bool operator==(const RtpParametersRecord&, const RtpParametersRecord&) = default;
};

struct RtpTransceiverInitRecord {
  int32_t direction = 0;  // send-receive
  std::vector<std::string> stream_ids;
  std::vector<RtpEncodingParametersRecord> send_encodings;
};

}  // namespace brenthal
