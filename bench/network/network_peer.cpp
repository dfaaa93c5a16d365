// The network bench's impaired person on our engine: the room client joins, publishes the
// bench's signal as its microphone (measure.py says what it is: a 1 kHz tone with a 3 kHz click
// at every whole second of the wall clock) and a 640x480 camera at 30 frames a second.
//
//   network_peer MEDIA_URL TOKEN
//
// Prints "ready" once both tracks are published. Commands on standard input, one a line, each
// answered with one line: "camera off" / "camera on" mutes or unmutes the camera ("done"),
// "quit" leaves. The room's connection changes go to standard error.
#include "platform/livekit/room_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr double kToneHz = 1000.0, kToneAmplitude = 6000.0;
constexpr double kClickHz = 3000.0, kClickAmplitude = 10000.0, kClickSeconds = 0.010;
constexpr int kWidth = 640, kHeight = 480;
constexpr auto kRunLimit = 600s;

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// 10 ms of the signal from wall time `start` on (the same signal as measure.signal_frame).
void fill_signal(double start, std::vector<int16_t>& frame) {
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const double t = start + static_cast<double>(i) / kRate;
    double v = kToneAmplitude * std::sin(2 * std::numbers::pi * kToneHz * std::fmod(t, 1.0));
    const double since = std::fmod(t, 1.0);
    if (since < kClickSeconds) {
      v += kClickAmplitude * std::sin(2 * std::numbers::pi * kClickHz * since);
    }
    frame[i] = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
  }
}

// Pushes 10 ms frames paced by the clock, as a microphone would, until stopped.
void push_audio(std::shared_ptr<livekit::AudioSource> source, const std::atomic<bool>& stop) {
  // The signal's samples follow one another without a break: each frame starts where the last
  // ended, on a time line anchored to the wall clock (anew only after a stall).
  std::vector<int16_t> frame(kRate / 100);
  auto next = std::chrono::steady_clock::now();
  double anchor = wall_seconds();
  for (int64_t n = 0; !stop; n += kRate / 100) {
    fill_signal(anchor + static_cast<double>(n) / kRate, frame);
    source->capture_frame(frame, kRate, 1);
    next += 10ms;
    if (std::chrono::steady_clock::now() - next > 200ms) {
      next = std::chrono::steady_clock::now();
      anchor = wall_seconds();
      n = -kRate / 100;
    }
    std::this_thread::sleep_until(next);
  }
}

// A moving picture, so that the encoder always has something to send.
void push_video(std::shared_ptr<livekit::VideoSource> source, const std::atomic<bool>& stop) {
  livekit::VideoFrame frame{.width = kWidth, .height = kHeight};
  frame.i420.resize(kWidth * kHeight * 3 / 2);
  auto next = std::chrono::steady_clock::now();
  for (int n = 0; !stop; ++n) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        frame.i420[y * kWidth + x] = static_cast<uint8_t>((x + y + n * 4) & 0xff);
      }
    }
    for (std::size_t i = kWidth * kHeight; i < frame.i420.size(); ++i) {
      frame.i420[i] = static_cast<uint8_t>((i / 7 + n) & 0xff);
    }
    frame.timestamp_us = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    source->capture_frame(frame);
    next += 33ms;
    if (std::chrono::steady_clock::now() - next > 200ms) next = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(next);
  }
}

// Answers begin "bench: ": libwebrtc writes lines of its own to standard output, from its own
// threads. Each answer goes out in one write: written piece by piece, one of those lines could
// land inside it ("ready" then a log line), and the bench took the person for one that never
// joined.
void say(const std::string& line) {
  const std::string answer = "bench: " + line + "\n";
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  std::fflush(stdout);
}

asio::awaitable<int> run(std::string url, std::string token, std::atomic<bool>& stop) {
  auto executor = co_await asio::this_coro::executor;
  livekit::RoomClient client({.retry_delay = 200ms});
  auto c = co_await client.connect(url, token, livekit::RoomOptions{});
  if (!c) {
    std::cerr << "network_peer: join failed: " << c.error().message << "\n";
    co_return 1;
  }
  auto& me = c->room->local_participant();
  auto audio = std::make_shared<livekit::AudioSource>();
  auto video = std::make_shared<livekit::VideoSource>(livekit::VideoDimensions{kWidth, kHeight},
                                                      false);
  auto mic_track = c->room->create_audio_track("microphone", audio);
  auto camera_track = c->room->create_video_track("camera", video);
  if (!mic_track || !camera_track) {
    std::cerr << "network_peer: no tracks\n";
    co_return 1;
  }
  auto mic = co_await me.publish_track(*mic_track, {.source = livekit::TrackSource::Microphone});
  auto camera =
      co_await me.publish_track(*camera_track, {.source = livekit::TrackSource::Camera});
  if (!mic || !camera) {
    std::cerr << "network_peer: publishing failed\n";
    co_return 1;
  }
  std::thread audio_thread(push_audio, audio, std::cref(stop));
  std::thread video_thread(push_video, video, std::cref(stop));
  say("ready");

  // Standard input is read on a thread of its own; each line is handled here.
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  std::atomic<bool> input_done{false};
  std::thread input([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::lock_guard lock(lines_mutex);
      lines.push_back(line);
    }
    input_done = true;
  });
  input.detach();
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int code = 0;
  while (std::chrono::steady_clock::now() < deadline && !input_done) {
    while (auto event = c->events->try_next()) {
      if (auto* changed = std::get_if<livekit::ConnectionStateChanged>(&*event)) {
        std::cerr << "network_peer: connection state " << static_cast<int>(changed->state)
                  << "\n";
      } else if (std::get_if<livekit::Reconnecting>(&*event)) {
        std::cerr << "network_peer: reconnecting\n";
      } else if (std::get_if<livekit::Reconnected>(&*event)) {
        std::cerr << "network_peer: reconnected\n";
      } else if (std::get_if<livekit::Disconnected>(&*event)) {
        std::cerr << "network_peer: disconnected\n";
      }
    }
    std::vector<std::string> now;
    {
      std::lock_guard lock(lines_mutex);
      now.swap(lines);
    }
    bool quit = false;
    for (const auto& line : now) {
      if (line == "camera off" || line == "camera on") {
        auto done = me.set_track_muted(camera->sid, line == "camera off");
        say(done ? "done" : "failed");
      } else if (line == "quit") {
        quit = true;
      }
    }
    if (quit) break;
    asio::steady_timer timer(executor, 20ms);
    co_await timer.async_wait(asio::use_awaitable);
  }
  stop = true;
  audio_thread.join();
  video_thread.join();
  co_await c->room->close();
  co_return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: network_peer MEDIA_URL TOKEN\n";
    return 2;
  }
  asio::io_context io;
  std::atomic<bool> stop{false};
  int code = 1;
  asio::co_spawn(io, run(argv[1], argv[2], stop), [&](std::exception_ptr e, int result) {
    code = e ? 1 : result;
  });
  io.run();
  std::_Exit(code);  // the bridge's threads need no orderly end in a bench process
}
