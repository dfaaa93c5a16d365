/*
 * Adds the Opus parameter to an SDP text by splitting it into lines, grouping them into sections
 * that begin at an "m=" line, and going over each section twice. The first pass notes which
 * payload types are Opus and which already have an a=fmtp line; the second copies the lines out
 * and adds what is missing. Lines and payload types are views into the caller's `sdp`, so that
 * text must stay alive for the whole call, and only the returned string owns its bytes.
 */
#include "platform/livekit/opus_dtx.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace livekit {
namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // A char may be negative, which tolower does not accept, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// The payload type of an "a=rtpmap:PT ..." or "a=fmtp:PT ..." line after its prefix; empty
// when it is not a number followed by a space.
std::string_view payload_type(std::string_view rest) {
  const auto space = rest.find(' ');
  // A non-empty result means that a space follows the number, so a caller may skip pt.size() + 1
  // characters.
  if (space == 0 || space == std::string_view::npos) return {};
  const auto pt = rest.substr(0, space);
  return std::ranges::all_of(pt, [](char c) { return c >= '0' && c <= '9'; }) ? pt
                                                                               : std::string_view{};
}

// Whether the parameter list `params` (after "a=fmtp:PT ") names usedtx.
bool has_usedtx(std::string_view params) {
  while (!params.empty()) {
    const auto end = params.find(';');
    auto param = params.substr(0, end);
    while (!param.empty() && param.front() == ' ') param.remove_prefix(1);
    // An explicit "usedtx=0" counts as named too, so a stream that declines DTX keeps its setting.
    if (starts_with_nocase(param, "usedtx=") || param == "usedtx") return true;
    if (end == std::string_view::npos) break;
    params.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string with_opus_dtx(std::string_view sdp) {
  struct Line {
    std::string_view text;  // without its ending
    std::string_view ending;
  };
  std::vector<Line> lines;
  for (std::size_t at = 0; at < sdp.size();) {
    const auto nl = sdp.find('\n', at);
    const auto end = nl == std::string_view::npos ? sdp.size() : nl;
    const bool cr = end > at && sdp[end - 1] == '\r';
    // "a=x\r\n" splits into "a=x" and "\r\n"; a last line without a line feed gets an empty ending
    // or a lone "\r".
    lines.push_back({sdp.substr(at, end - at - (cr ? 1 : 0)),
                     sdp.substr(end - (cr ? 1 : 0), (nl == std::string_view::npos ? 0 : 1) +
                                                       (cr ? 1 : 0))});
    at = nl == std::string_view::npos ? sdp.size() : nl + 1;
  }
  // Payload types are per media section: look at one section at a time.
  std::string out;
  out.reserve(sdp.size() + 64);
  for (std::size_t begin = 0; begin < lines.size();) {
    // Starting one past `begin` keeps a section's own "m=" line from ending it. The lines before
    // the first "m=" form a section of their own.
    std::size_t end = begin + 1;
    while (end < lines.size() && !lines[end].text.starts_with("m=")) ++end;
    std::set<std::string_view> opus, with_fmtp;
    for (std::size_t i = begin; i < end; ++i) {
      const auto text = lines[i].text;
      if (text.starts_with("a=rtpmap:")) {
        const auto pt = payload_type(text.substr(9));
        // For "a=rtpmap:111 opus/48000/2" the type is "111" and the codec name starts at 9 + 3 + 1
        // = 13.
        if (!pt.empty() && starts_with_nocase(text.substr(9 + pt.size() + 1), "opus/"))
          opus.insert(pt);
      } else if (text.starts_with("a=fmtp:")) {
        const auto pt = payload_type(text.substr(7));
        if (!pt.empty()) with_fmtp.insert(pt);
      }
    }
    for (std::size_t i = begin; i < end; ++i) {
      const auto [text, ending] = lines[i];
      const std::string_view eol = ending.empty() ? std::string_view("\r\n") : ending;
      if (text.starts_with("a=fmtp:")) {
        const auto pt = payload_type(text.substr(7));
        const auto params = text.substr(7 + pt.size() + 1);
        if (opus.contains(pt) && !has_usedtx(params)) {
          // "minptime=10" becomes "minptime=10;usedtx=1", while a list of blanks gets "usedtx=1"
          // without the separator.
          const bool empty = params.find_first_not_of(' ') == std::string_view::npos;
          out.append(text).append(empty ? "usedtx=1" : ";usedtx=1").append(ending);
          continue;
        }
      }
      out.append(text).append(ending);
      if (text.starts_with("a=rtpmap:")) {
        const auto pt = payload_type(text.substr(9));
        if (opus.contains(pt) && !with_fmtp.contains(pt)) {
          // When the a=rtpmap line ends the text without a line ending, it gets one here and the
          // added line goes without, so the text still ends unterminated.
          if (ending.empty()) out.append(eol);
          out.append("a=fmtp:").append(pt).append(" usedtx=1").append(ending.empty() ? "" : eol);
        }
      }
    }
    begin = end;
  }
  return out;
}

}  // namespace livekit
