// The embedded assets: exact path lookup, listing by prefix, and the icons' contents as the pinned
// icon package ships them.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSvgRenderer>
#include <string>

#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/ui/icon.h"

namespace orvix_desktop::ui {
namespace {

// Copies the bytes into a string for searching. The marker text keeps a path that was not found
// apart from an asset that exists but is empty.
std::string load(std::string_view path) {
  auto bytes = EmbeddedAssets{}.load_asset(path);
  return bytes ? std::string(bytes->data(), bytes->size()) : std::string("<none>");
}

TEST(EmbeddedAssets, AnswersOnlyExactTablePaths) {
  EXPECT_NE(load("icons/phone-down.svg").find(R"(rotate(135 12 12))"), std::string::npos);
  EXPECT_NE(load("icons/bell-ring.svg").find("lucide-bell-ring"), std::string::npos);
  const std::string mascot = load("vorq.svg");
  // Pins the exact byte count, so any edit to the drawing has to update this number too.
  EXPECT_EQ(mascot.size(), 3372u);
  EXPECT_NE(mascot.find(R"(aria-labelledby="vorq-title vorq-description")"), std::string::npos);

  // Near misses of real paths: other case, a leading or doubled slash, a missing extension, a
  // trailing blank or slash, a bare directory. None may be normalised into a match.
  for (const char* path : {"icons/Mic.svg", "/icons/mic.svg", "icons/mic", "icons//mic.svg",
                           "icons/mic.svg ", "vorq", "icons/", "", "icons/phone.svg/"}) {
    EXPECT_FALSE(EmbeddedAssets{}.load_asset(path)) << "'" << path << "'";
  }
}

TEST(EmbeddedAssets, HandsOutTheSameBytesWithoutCopying) {
  auto first = EmbeddedAssets{}.load_asset("icons/mic.svg");
  auto second = EmbeddedAssets{}.load_asset("icons/mic.svg");
  ASSERT_TRUE(first && second);
  // Equal addresses prove sharing because both results are still alive; a freed buffer reused for
  // the second load could not pass for it.
  EXPECT_EQ(first->data(), second->data());
  const QByteArray through_source = *EmbeddedAssets{}.source()("icons/mic.svg");
  EXPECT_EQ(through_source.constData(), first->data());
}

TEST(EmbeddedAssets, ListsIconPathsByPrefixInMemberOrder) {
  const EmbeddedAssets assets;
  const auto all = assets.list_assets("icons/");
  ASSERT_EQ(all.size(), kIconCount);
  for (std::size_t i = 0; i < kIconCount; ++i) EXPECT_EQ(all[i], kIconPaths[i]);
  // An empty prefix lists the icons and nothing more. The mascot can be loaded by its path but is
  // not listed, which the "vorq" prefix below confirms.
  EXPECT_EQ(assets.list_assets(""), all);
  // The prefix is compared as plain text, not as a path component, so "icons/mic" also takes in
  // "mic-off". The result keeps member order.
  EXPECT_EQ(assets.list_assets("icons/mic"),
            (std::vector<std::string>{"icons/mic.svg", "icons/mic-off.svg"}));
  EXPECT_TRUE(assets.list_assets("vorq").empty());
  EXPECT_TRUE(assets.list_assets("icons/zap.svg.").empty());
}

// Every member draws: the fetched icons are the pinned package's 24 x 24 stroke icons with their
// licence line first; the hang-up handset is ours, crediting the phone icon it is made from.
TEST(EmbeddedAssets, EveryIconIsAValidTintableDocument) {
  for (std::size_t i = 0; i < kIconCount; ++i) {
    // The cast relies on the icon values running from 0 to `kIconCount` - 1 without gaps.
    const auto icon = static_cast<Icon>(i);
    const std::string svg = load(icon_path(icon));
    ASSERT_NE(svg, "<none>") << icon_path(icon);
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    EXPECT_TRUE(renderer.isValid()) << icon_path(icon);
    // The stroke has to be `currentColor`, not a fixed colour, for the icon to take on a tint.
    EXPECT_NE(svg.find(R"(stroke="currentColor")"), std::string::npos) << icon_path(icon);
    if (icon == Icon::PhoneDown) {
      EXPECT_TRUE(svg.starts_with("<!--")) << "credit line";
      EXPECT_NE(svg.find("lucide-static v0.469.0 (ISC)"), std::string::npos);
      // The derived handset has its own view box, 32 units wide from -4 to 28, where the others
      // use 24 units from 0.
      EXPECT_NE(svg.find(R"(viewBox="-4 -4.75 32 32")"), std::string::npos);
    } else {
      EXPECT_TRUE(svg.starts_with("<!-- @license lucide-static v0.469.0 - ISC -->\n"))
          << icon_path(icon);
      EXPECT_NE(svg.find(R"(viewBox="0 0 24 24")"), std::string::npos) << icon_path(icon);
    }
  }
  QSvgRenderer mascot(QByteArray::fromStdString(load("vorq.svg")));
  EXPECT_TRUE(mascot.isValid());
}

}  // namespace
}  // namespace orvix_desktop::ui
