// libwebrtc's state numbers as they cross the bridge. The bridge converts nothing: each value
// is libwebrtc's own enumerator number.

#pragma once

#include <cstdint>

namespace brenthal {

enum class DataState : int32_t { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

enum class SignalingState : int32_t {
  Stable = 0,
  HaveLocalOffer = 1,
  HaveLocalPrAnswer = 2,
  HaveRemoteOffer = 3,
  HaveRemotePrAnswer = 4,
  Closed = 5,
};

enum class PeerConnectionState : int32_t {
  New = 0,
  Connecting = 1,
  Connected = 2,
  Disconnected = 3,
  Failed = 4,
  Closed = 5,
};

enum class IceConnectionState : int32_t {
  New = 0,
  Checking = 1,
  Connected = 2,
  Completed = 3,
  Failed = 4,
  Disconnected = 5,
  Closed = 6,
};

enum class IceGatheringState : int32_t { New = 0, Gathering = 1, Complete = 2 };

// SDP types: 0 offer, 1 provisional answer, 2 answer, 3 rollback.
enum class SdpType : int32_t { Offer = 0, PrAnswer = 1, Answer = 2, Rollback = 3 };

enum class MediaType : int32_t { Audio = 0, Video = 1, Data = 2, Unsupported = 3 };

// What a video sender gives up first when the network or the encoder cannot keep up:
// 1 keeps the frame rate (the resolution drops), 2 keeps the resolution (frames are dropped).
enum class DegradationPreference : int32_t {
  Disabled = 0,
  MaintainFramerate = 1,
  MaintainResolution = 2,
  Balanced = 3,
};

enum class TransceiverDirection : int32_t {
  SendRecv = 0,
  SendOnly = 1,
  RecvOnly = 2,
  Inactive = 3,
  Stopped = 4,
};

}  // namespace brenthal
