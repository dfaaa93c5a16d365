// The ScreenCast portal's exchange over D-Bus, as a capture of the screen or of a window needs
// it: CreateSession, SelectSources (with the remembered choice, and the pointer drawn into the
// picture), Start (where the person answers the desktop's dialog), OpenPipeWireRemote.
//
//   ScreenCastSession session({.window = false, .restore_token = saved, .cursor = true}, done);
//   // ... the thread-default GLib context is iterated; `done` is called once:
//   //   Granted with the PipeWire remote and node, or Cancelled, or Failed.
//   session.restore_token();  // once granted: the token of the choice, for the next capture
//
// Made, driven and destroyed on one thread; every D-Bus reply and signal arrives on the GLib
// context that was that thread's default when it was made, which someone must iterate. After
// `done` it may still report the session's end (`closed`, once): the person stopped the share
// from the desktop, or the portal went away. Destroying it closes the portal's session and
// cancels the calls under way; their completions, still queued on the context, touch nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "brenthal/src/screen/desktop_capturer.h"

namespace brenthal {

class ScreenCastSession {
 public:
  struct Options {
    bool window = false;        // a window rather than a screen
    std::string restore_token;  // from an earlier capture; empty: ask
    bool cursor = true;         // the pointer drawn into the picture, where the desktop can
  };
  // Granted: `fd` (owned by the receiver) and `node` are the PipeWire remote and stream node.
  using Done = std::function<void(PortalAnswer answer, int fd, uint32_t node)>;
  using Closed = std::function<void()>;

  ScreenCastSession(Options options, Done done, Closed closed);
  ~ScreenCastSession();
  ScreenCastSession(const ScreenCastSession&) = delete;
  ScreenCastSession& operator=(const ScreenCastSession&) = delete;

  // Asks the portal; nothing happens before.
  void start();
  // Once granted: empty when the portal gives none (a desktop without persistence).
  [[nodiscard]] const std::string& restore_token() const;

  struct Exchange;

 private:
  const std::unique_ptr<Exchange> exchange_;
};

}  // namespace brenthal
