// What one video tile costs the main thread and the frame thread per received frame: a 1280×720
// camera frame arrives at its sink and is painted into a 640×360 tile with round corners, as
// in a call window of three. Two ways, in one run: the frame converted whole and scaled by the
// painter at every paint (the views ask nothing), and the frame scaled to the tile's size as it
// arrives (the view asks for the size it paints) and painted as it is. Prints the microseconds
// of each and their ratio.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdint>
#include <memory>

#include "apps/desktop/src/ui/video/video_paint.h"
#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/livekit/track.h"

namespace {

using namespace orvix_desktop;

livekit::VideoFrame camera_frame(int width, int height) {
  livekit::VideoFrame frame{.width = width, .height = height};
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
  frame.i420.resize(luma + 2 * chroma);
  for (std::size_t i = 0; i < frame.i420.size(); ++i) {
    frame.i420[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));  // texture, not a flat colour
  }
  return frame;
}

// Microseconds per frame: delivered to the sink, then painted once into the tile.
double tile_cost_us(bool ask, int frames) {
  video::VideoSink sink({.label = "bench/camera"});
  const auto frame = camera_frame(1280, 720);
  QImage window(900, 500, QImage::Format_RGB32);
  window.fill(Qt::black);
  const kit::Rect tile{{20, 20}, {640, 360}};
  sink.paint_video_frames(frame);
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    sink.paint_video_frames(frame);
    video::NewestFrame newest = sink.newest();
    if (!ask) newest.wanted.reset();
    QPainter painter(&window);
    video::paint_video_frame(painter, newest, tile, video::ImageFit::Cover, 14);
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
             .count() /
         frames;
}

void BM_VideoTileFrame(benchmark::State& state) {
  int argc = 1;
  char name[] = "tile_paint_bench";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  double whole = 1e9, sized = 1e9;
  for (auto _ : state) {
    // The machine is shared: the least of a few runs of each, taken in turns.
    for (int run = 0; run < 3; ++run) {
      whole = std::min(whole, tile_cost_us(false, 60));
      sized = std::min(sized, tile_cost_us(true, 60));
    }
  }
  state.counters["us_per_frame_scaled_at_paint"] = whole;
  state.counters["us_per_frame_sized_on_arrival"] = sized;
  state.counters["ratio"] = sized / whole;
  state.SetLabel("a 1280x720 frame into a 640x360 rounded tile");
}
BENCHMARK(BM_VideoTileFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
