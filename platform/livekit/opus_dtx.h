// Opus discontinuous transmission on the microphone's send stream.
//
// libwebrtc's Opus encoder sends a packet every 20 ms unless the answer it applies says
// "usedtx=1" for Opus; with it, silence goes out as one small packet every 400 ms. The media
// server takes DTX as the default of every audio track (a track that wants none says so when
// it is added, and ours never do), so the publisher applies the server's answer with
// "usedtx=1" on every Opus payload type that has no usedtx of its own.
#pragma once

#include <string>
#include <string_view>

namespace livekit {

// `sdp` with "usedtx=1" added to the format parameters of each Opus payload type that has no
// usedtx parameter (a missing a=fmtp line is added after its a=rtpmap line). Other lines are
// kept byte for byte, line endings included.
[[nodiscard]] std::string with_opus_dtx(std::string_view sdp);

}  // namespace livekit
