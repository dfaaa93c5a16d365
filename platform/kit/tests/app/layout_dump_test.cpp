// The layout dump that end-to-end tests read: ids with their rectangles per window, the part a
// scrolling parent leaves visible, re-written as windows change and close.

#include "platform/kit/app/layout_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"

namespace {

using kit::App;
using kit::Context;
using kit::Element;
using kit::Window;

// Sized so that the list overflows: two rows of 40 need 80 pixels inside a list 50 high.
// flex_none() keeps the rows at 40 instead of letting them shrink to fit, so the second one is cut
// off.
struct Rows {
  int count = 2;
  Element render(Window&, Context<Rows>&) {
    auto list = kit::div().id("rows").h(50).flex_col().overflow_y_scroll();
    for (int i = 0; i < count; ++i) {
      list.child(kit::div().id({"row", static_cast<std::uint64_t>(i)}).h(40).flex_none());
    }
    return kit::div()
        .size_full()
        .flex_col()
        .child(kit::div().id("title-bar").h(20).flex_none())
        .child(std::move(list))
        .child(kit::div().h(10).child(kit::div().w(30).h(10)));  // no id: not dumped
  }
};

nlohmann::json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, a missing or half-written file gives a discarded value instead of
  // a throw, and the is_object() check in the test then fails with its message.
  return nlohmann::json::parse(text.str(), nullptr, false);
}

class LayoutDumpTest : public ::testing::Test {
 protected:
  // The fixture's members, app among them, are built before SetUp() runs, so the folder and the Qt
  // application exist before the first window opens but not before the app.
  void SetUp() override {
    kit_test::ensure_qt_app();
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The test's name is part of the path, so tests of this fixture do not share a folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("kit-layout-dump-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  const std::filesystem::path file = folder / "layout.json";
  // The executor and the window system come before app, which refers to them, so that they are
  // destroyed after it.
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  App app{{.executor = executor, .window_system = &system, .layout_dump_file = file}};
};

TEST_F(LayoutDumpTest, EachWindowListsItsIdsWithTheirRectanglesAndLeavesWhenClosed) {
  auto rows = app.open_window<Rows>({.title = "Rows", .size = {200, 100}, .origin = {{30, 40}}},
                                    [](Window&, App& app) { return app.insert(Rows{}); });
  ASSERT_TRUE(rows);
  // With a count of 0 this window starts with only its title bar and an empty list.
  auto other = app.open_window<Rows>({.title = "Other", .size = {120, 80}},
                                     [](Window&, App& app) { return app.insert(Rows{0}); });
  ASSERT_TRUE(other);
  app.window(rows->id())->prepare_frame();
  app.window(other->id())->prepare_frame();

  auto dump = read_json(file);
  ASSERT_TRUE(dump.is_object()) << "the file is whole JSON: " << file;
  ASSERT_EQ(dump["windows"].size(), 2u);
  const auto& w = dump["windows"][0];
  EXPECT_EQ(w["title"], "Rows");
  EXPECT_EQ(w["view"], "(anonymous namespace)::Rows");
  EXPECT_EQ(w["bounds"], nlohmann::json::array({30, 40, 200, 100}));
  EXPECT_EQ(w["scale"], 1.0);

  struct Row {
    std::string id;
    nlohmann::json index, bounds, visible;
  };
  // Element rectangles are x, y, width and height from the window's own corner, so the origin of
  // 30,40 does not show in them. The title bar covers y 0 to 20 and the list 20 to 70; row 1
  // covers 60 to 100, which leaves 70 - 60 = 10 visible. An id without a number has a null index.
  const std::vector<Row> expected = {
      {"title-bar", nullptr, {0, 0, 200, 20}, {0, 0, 200, 20}},
      {"rows", nullptr, {0, 20, 200, 50}, {0, 20, 200, 50}},
      {"row", 0, {0, 20, 200, 40}, {0, 20, 200, 40}},
      // the second row is cut by the scrolling list: only its top 10 pixels are visible
      {"row", 1, {0, 60, 200, 40}, {0, 60, 200, 10}},
  };
  // An ASSERT, because the loop below indexes the array by the expected count and must not run
  // past a shorter one.
  ASSERT_EQ(w["elements"].size(), expected.size()) << w["elements"].dump();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& e = w["elements"][i];
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(e["id"], expected[i].id);
    EXPECT_EQ(e["index"], expected[i].index);
    EXPECT_EQ(e["bounds"], expected[i].bounds);
    EXPECT_EQ(e["visible"], expected[i].visible);
  }

  // A change that lays the window out again is in the file at once.
  app.update_window(*other,
                    [](Rows& r, Window&, Context<Rows>& cx) {
                      r.count = 1;
                      cx.notify();
                    })
      .value();
  app.window(other->id())->prepare_frame();
  dump = read_json(file);
  ASSERT_EQ(dump["windows"].size(), 2u);
  // The title bar, the list and the one row that the update added.
  EXPECT_EQ(dump["windows"][1]["elements"].size(), 3u);

  app.window(rows->id())->remove();
  // The file is read only after the executor has run whatever the removal left queued.
  executor.run_until_idle();
  dump = read_json(file);
  ASSERT_EQ(dump["windows"].size(), 1u);
  EXPECT_EQ(dump["windows"][0]["title"], "Other");
}

TEST_F(LayoutDumpTest, WithoutAFileNothingIsWritten) {
  // A value inherited from the shell that runs the tests could make from_environment() return a
  // dump.
  unsetenv("ORVIX_LAYOUT_DUMP");
  EXPECT_EQ(kit::LayoutDump::from_environment(), nullptr);
  // Unlike the fixture's app, this one is given no dump file. The fixture's app opens no window in
  // this test, so neither should leave anything in the folder.
  App plain{{.executor = executor, .window_system = &system}};
  auto rows = plain.open_window<Rows>({.title = "Rows"},
                                      [](Window&, App& app) { return app.insert(Rows{}); });
  ASSERT_TRUE(rows);
  plain.window(rows->id())->prepare_frame();
  EXPECT_FALSE(std::filesystem::exists(file));
  // SetUp() created the folder, so it exists for is_empty(), which throws on a missing path.
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no temporary file left either";
}

}  // namespace
