// Render + layout + paint of a window of about 300 elements (a list of 50 rows of 6 elements),
// painted offscreen into an image.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "platform/kit/fonts.h"
#include "platform/kit/layout.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/window.h"

#include <QPainter>

namespace {

using namespace kit;

struct List {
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
    for (std::uint64_t i = 0; i < 50; ++i) {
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
  ListWindow() { ensure_app(); }
  testing::FakeExecutor executor;
  testing::FakeWindowSystem system;
  App app{{.executor = executor, .window_system = &system}};
  Window& window =
      *app.window(app.open_window<List>({.size = {360, 1800}},
                                        [](Window&, App& app) { return app.insert(List{}); })
                      ->id());
};

void BM_RenderLayoutPaint300(benchmark::State& state) {
  ListWindow bench;
  Window& window = bench.window;
  for (auto _ : state) {
    window.refresh();
    const QImage& image = window.paint_frame();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_RenderLayoutPaint300)->Unit(benchmark::kMillisecond);

// The phases apart: building the tree, laying it out, painting it.
void BM_Phases300(benchmark::State& state) {
  ListWindow bench;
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
BENCHMARK(BM_Phases300)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
