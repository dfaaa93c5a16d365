// Render + layout + paint of a window of about 300 elements (a list of 33 rows of 9 elements) and
// of one ten times larger, painted offscreen into an image; a frame's cost should grow with the
// work the window has, not faster.
//
// BM_FrameGrowth prints the two frame times and their ratio (goals: the small window under
// 1.5 ms, the large one at most 10 times that).
//
// BM_AgainstQtWidgets times a frame of the 3,000-element window against Qt Widgets showing the
// same list (333 rows of an avatar, a title, a line under it and a badge, in the same fonts and
// colours, in a window of the same size) in the same run. A Qt frame lays the list out again
// and paints the window into an image; it is also timed with every row's layout done again. It
// prints the three and the ratio of the kit's frame to Qt's (goal: at most 1).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/kit/text/fonts.h"
#include "platform/kit/layout/layout.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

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

// The same list in Qt Widgets: widgets and box layouts in place of the kit's elements.
class Avatar : public QWidget {
 public:
  Avatar() { setFixedSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4F, 0x8C, 0xFF));
    p.drawEllipse(rect());
  }
};

class Badge : public QLabel {
 public:
  explicit Badge(const QString& text) : QLabel(text) {
    setFixedHeight(20);
    setContentsMargins(6, 0, 6, 0);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x3F, 0xD0, 0x7A, 38));
      p.drawRoundedRect(rect(), 6, 6);
    }
    QLabel::paintEvent(event);
  }
};

QLabel* text_label(QLabel* label, int pixels, QFont::Weight weight, QRgb color) {
  QFont font(kUiFontFamily);
  font.setPixelSize(pixels);
  font.setWeight(weight);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgb(color));
  label->setPalette(palette);
  return label;
}

struct QtListWindow {
  explicit QtListWindow(int rows) {
    ensure_app();
    list.setAutoFillBackground(true);
    QPalette palette = list.palette();
    palette.setColor(QPalette::Window, QColor(0x14, 0x15, 0x19));
    list.setPalette(palette);
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    for (int i = 0; i < rows; ++i) {
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(8, 8, 8, 8);
      line->setSpacing(12);
      line->addWidget(new Avatar, 0, Qt::AlignVCenter);
      auto* texts = new QWidget;
      auto* stack = new QVBoxLayout(texts);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(0);
      stack->addWidget(
          text_label(new QLabel(QString("Room number %1").arg(i)), 13, QFont::DemiBold, 0xF2F3F5));
      stack->addWidget(
          text_label(new QLabel("3 people, last call yesterday"), 12, QFont::Normal, 0x9BA1AC));
      line->addWidget(texts, 1, Qt::AlignVCenter);
      line->addWidget(text_label(new Badge("2"), 13, QFont::Normal, 0xF2F3F5), 0, Qt::AlignVCenter);
      rows_layouts.push_back(stack);
      rows_layouts.push_back(line);
      column->addWidget(row);
    }
    list_layout = column;
    list.resize(360, std::max(1800, list.sizeHint().height()));
  }

  // One frame: the list is laid out again (with `every_layout`, each row's layouts too) and the
  // window is painted.
  void frame() {
    if (every_layout) {
      for (QLayout* l : rows_layouts) l->invalidate();
      for (QLayout* l : rows_layouts) l->activate();
    }
    list_layout->invalidate();
    list_layout->activate();
    image.fill(Qt::transparent);
    list.render(&image, QPoint(), QRegion(0, 0, 360, 1800));
    benchmark::DoNotOptimize(image.constBits());
  }

  QWidget list;
  QLayout* list_layout = nullptr;
  std::vector<QLayout*> rows_layouts;  // each row's text column, then the row
  bool every_layout = false;
  QImage image{360, 1800, QImage::Format_ARGB32_Premultiplied};
};

void BM_RenderLayoutPaint(benchmark::State& state) {
  ListWindow bench(static_cast<int>(state.range(0)));
  for (auto _ : state) bench.frame();
  state.counters["elements"] = static_cast<double>(count_elements(*bench.window.root_element()));
}
BENCHMARK(BM_RenderLayoutPaint)->Arg(kSmallRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

// Best frame time over several timed batches, in milliseconds.
template <class Bench>
double best_frame_ms(Bench& bench, int frames) {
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

// The 3,000-element window and the same list in Qt Widgets, timed in the same run: alternately,
// the best batch of each.
void BM_AgainstQtWidgets(benchmark::State& state) {
  ListWindow kit(kLargeRows);
  QtListWindow qt(kLargeRows);
  QtListWindow qt_every(kLargeRows);
  qt_every.every_layout = true;
  double kit_ms = 1e9, qt_ms = 1e9, qt_every_ms = 1e9;
  for (auto _ : state) {
    kit.frame();  // warm the caches of each
    qt.frame();
    qt_every.frame();
    for (int round = 0; round < 3; ++round) {
      kit_ms = std::min(kit_ms, best_frame_ms(kit, 20));
      qt_ms = std::min(qt_ms, best_frame_ms(qt, 20));
      qt_every_ms = std::min(qt_every_ms, best_frame_ms(qt_every, 20));
    }
  }
  state.counters["ms_kit_3000"] = kit_ms;
  state.counters["ms_qt_widgets_3000"] = qt_ms;
  state.counters["ms_qt_widgets_3000_every_layout"] = qt_every_ms;
  state.counters["ratio"] = kit_ms / qt_ms;
  state.counters["goal_met"] = kit_ms <= qt_ms ? 1 : 0;
}
BENCHMARK(BM_AgainstQtWidgets)->Iterations(1)->Unit(benchmark::kMillisecond);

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
