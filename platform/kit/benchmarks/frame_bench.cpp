// Render + layout + paint of a window of about 300 elements (a list of 33 rows of 9 elements) and
// of one ten times larger, painted offscreen into an image; a frame's cost should grow with the
// work the window has, not faster.
//
// BM_FrameGrowth prints the two frame times and their ratio (goals: the small window under
// 1.5 ms, the large one at most 10 times that).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <string>

#include "platform/kit/fonts.h"
#include "platform/kit/layout.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/window.h"

namespace {

using namespace kit;

constexpr int kSmallRows = 33;   // 298 elements
constexpr int kLargeRows = 333;  // 2,998 elements

struct List {
  int rows = kSmallRows;
  bool with_text = true;
  Element render(Window&, Context<List>&) {
    Element list = div()
                       .size_full()
                       .bg(rgb(0x141519))
                       .flex_col()
                       .gap(2)
                       .p(8)
                       .text_size(13)
                       .text_color(rgb(0xF2F3F5));
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(rows); ++i) {
      list.child(
          div()
              .id(ElementId("row", i))
              .flex()
              .items_center()
              .gap(12)
              .p(8)
              .rounded(9)
              .hover(StyleRefinement().bg(white(0.05f)))
              .child(div().size(28).rounded_full().bg(rgb(0x4F8CFF)))
              .child(div()
                         .flex_1()
                         .min_w(0)
                         .flex_col()
                         .child(div().truncate().font_weight(600).child(
                             with_text ? "Room number " + std::to_string(i) : std::string()))
                         .child(div()
                                    .truncate()
                                    .text_size(12)
                                    .text_color(rgb(0x9BA1AC))
                                    .child(with_text ? "3 people, last call yesterday" : "")))
              .child(div()
                         .h(20)
                         .px(6)
                         .rounded(6)
                         .bg(rgba(0x3FD07A, 0.15f))
                         .child(with_text ? "2" : "")));
    }
    return list;
  }
};

std::size_t count_elements(const Element& e) {
  std::size_t n = 1;
  for (const auto& c : e.child_elements()) n += count_elements(c);
  return n;
}

void ensure_app() {
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "kit_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);
    (void)load_ui_fonts();
  }
}

// An app on fakes with one 360x1800 window showing the list.
struct ListWindow {
  explicit ListWindow(int rows) : rows(rows) { ensure_app(); }
  int rows;
  testing::FakeExecutor executor;
  testing::FakeWindowSystem system;
  App app{{.executor = executor, .window_system = &system}};
  Window& window = *app.window(
      app.open_window<List>({.size = {360, 1800}},
                            [this](Window&, App& app) { return app.insert(List{.rows = rows}); })
          ->id());

  // One whole frame: the view renders again, is laid out and painted.
  void frame() {
    window.refresh();
    const QImage& image = window.paint_frame();
    benchmark::DoNotOptimize(image.constBits());
  }
};

void BM_RenderLayoutPaint(benchmark::State& state) {
  ListWindow bench(static_cast<int>(state.range(0)));
  for (auto _ : state) bench.frame();
  state.counters["elements"] = static_cast<double>(count_elements(*bench.window.root_element()));
}
BENCHMARK(BM_RenderLayoutPaint)->Arg(kSmallRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

// Best frame time over several timed batches, in milliseconds.
double best_frame_ms(ListWindow& bench, int frames) {
  using Clock = std::chrono::steady_clock;
  double best = 1e9;
  for (int batch = 0; batch < 7; ++batch) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) bench.frame();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    best = std::min(best, took.count() / frames);
  }
  return best;
}

// Both windows timed in the same run, the best batch of each, and their ratio.
void BM_FrameGrowth(benchmark::State& state) {
  ListWindow small(kSmallRows);
  ListWindow large(kLargeRows);
  double small_ms = 0, large_ms = 0;
  for (auto _ : state) {
    small.frame();  // warm the caches of both
    large.frame();
    small_ms = best_frame_ms(small, 200);
    large_ms = best_frame_ms(large, 20);
  }
  state.counters["ms_300"] = small_ms;
  state.counters["ms_3000"] = large_ms;
  state.counters["ratio"] = large_ms / small_ms;
  state.counters["goal_met"] = small_ms < 1.5 && large_ms / small_ms <= 10.0 ? 1 : 0;
}
BENCHMARK(BM_FrameGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

// The phases apart: building the tree, laying it out, painting it.
void BM_Phases(benchmark::State& state) {
  ListWindow bench(static_cast<int>(state.range(2)));
  App& app = bench.app;
  Window& window = bench.window;
  TextSystem text;
  SvgCache svg({});
  QImage image(360, 1800, QImage::Format_ARGB32_Premultiplied);
  app.update(*window.root().entity.downcast<List>(),
             [&](List& l, Context<List>&) { l.with_text = state.range(1) != 0; });
  for (auto _ : state) {
    Element tree = app.update(*window.root().entity.downcast<List>(),
                              [&](List& l, Context<List>& cx) { return l.render(window, cx); });
    if (state.range(0) >= 1) layout_tree(tree, {360, 1800}, text, TextStyle{});
    if (state.range(0) >= 2) {
      QPainter painter(&image);
      PaintResources res{text, svg, {}};
      paint_tree(painter, tree, res);
    }
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_Phases)
    ->ArgNames({"phases", "text", "rows"})
    ->Args({0, 1, kSmallRows})
    ->Args({1, 1, kSmallRows})
    ->Args({2, 1, kSmallRows})
    ->Args({2, 0, kSmallRows})
    ->Args({0, 1, kLargeRows})
    ->Args({1, 1, kLargeRows})
    ->Args({2, 1, kLargeRows})
    ->Unit(benchmark::kMillisecond);

}  // namespace
