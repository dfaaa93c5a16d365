// The server's answer as the publisher applies it: every Opus payload type asks for DTX unless
// the answer already says, and nothing else changes.
#include <gtest/gtest.h>

#include <string>

#include "platform/livekit/opus_dtx.h"

namespace livekit {
namespace {

// Each row compares the whole text, byte by byte, so line endings, line order and untouched lines
// are checked along with the added parameter.
TEST(OpusDtx, OpusPayloadTypesAskForDtxAndNothingElseChanges) {
  struct Row {
    const char* what;
    std::string sdp;
    std::string expected;
  };
  // Several rows check more than they say. The second has bare \n endings and an upper-case codec
  // name: names match in any case, and the added line takes the ending in use. In the fifth, the
  // fmtp line stands before its rtpmap, so payload types must be known before lines are rewritten;
  // its empty list gets "usedtx=1" without a leading semicolon. Its last line has no ending, so
  // the added line brings a \r\n in front and the result again ends without one.
  const Row rows[] = {
      {"parameters of its own: usedtx goes last",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\na=rtpmap:111 opus/48000/2\r\n"
       "a=fmtp:111 minptime=10;useinbandfec=1\r\na=rtpmap:0 PCMU/8000\r\n",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\na=rtpmap:111 opus/48000/2\r\n"
       "a=fmtp:111 minptime=10;useinbandfec=1;usedtx=1\r\na=rtpmap:0 PCMU/8000\r\n"},
      {"no fmtp line: one is added after the rtpmap, fmtp of other codecs untouched",
       "m=audio 9 RTP/SAVPF 96 9\na=rtpmap:96 OPUS/48000/2\na=rtpmap:9 G722/8000\n"
       "a=fmtp:9 x=1\n",
       "m=audio 9 RTP/SAVPF 96 9\na=rtpmap:96 OPUS/48000/2\na=fmtp:96 usedtx=1\n"
       "a=rtpmap:9 G722/8000\na=fmtp:9 x=1\n"},
      {"the answer's own choice stays, off as on",
       "m=audio 9 RTP/SAVPF 111 112\r\na=rtpmap:111 opus/48000/2\r\na=fmtp:111 usedtx=0\r\n"
       "a=rtpmap:112 opus/48000/2\r\na=fmtp:112 useinbandfec=1; usedtx=1\r\n",
       "m=audio 9 RTP/SAVPF 111 112\r\na=rtpmap:111 opus/48000/2\r\na=fmtp:111 usedtx=0\r\n"
       "a=rtpmap:112 opus/48000/2\r\na=fmtp:112 useinbandfec=1; usedtx=1\r\n"},
      {"payload types are per section: the same number in video is left alone",
       "m=audio 9 RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10\r\n"
       "m=video 9 RTP/SAVPF 111\r\na=rtpmap:111 VP8/90000\r\na=fmtp:111 x-google=1\r\n",
       "m=audio 9 RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;usedtx=1\r\n"
       "m=video 9 RTP/SAVPF 111\r\na=rtpmap:111 VP8/90000\r\na=fmtp:111 x-google=1\r\n"},
      {"an empty parameter list and a last line without its ending",
       "m=audio 9 RTP/SAVPF 111 110\r\na=fmtp:111 \r\na=rtpmap:111 opus/48000/2\r\n"
       "a=rtpmap:110 opus/48000/2",
       "m=audio 9 RTP/SAVPF 111 110\r\na=fmtp:111 usedtx=1\r\na=rtpmap:111 opus/48000/2\r\n"
       "a=rtpmap:110 opus/48000/2\r\na=fmtp:110 usedtx=1"},
      {"no Opus, no audio, nothing at all", "v=0\r\nm=video 9 RTP/SAVPF 96\r\n",
       "v=0\r\nm=video 9 RTP/SAVPF 96\r\n"},
      {"", "", ""},
  };
  // EXPECT rather than ASSERT lets the later rows run after a failure.
  for (const Row& row : rows) EXPECT_EQ(with_opus_dtx(row.sdp), row.expected) << row.what;
}

}  // namespace
}  // namespace livekit
