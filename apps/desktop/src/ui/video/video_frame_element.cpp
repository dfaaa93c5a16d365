#include "apps/desktop/src/ui/video/video_frame_element.h"

#include <memory>
#include <vector>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/ui/video/live_video.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::video {
namespace {

// The App's global: the only owner of the cache. The sweep task holds it weakly.
struct GlobalVideoImages {
  std::shared_ptr<VideoImageCache> cache = std::make_shared<VideoImageCache>();
};

std::shared_ptr<VideoImageCache> shared_cache(kit::App& app) {
  if (!app.has_global<GlobalVideoImages>()) app.set_global(GlobalVideoImages{});
  return app.global<GlobalVideoImages>().cache;
}

std::vector<kit::WindowId> open_window_ids(kit::App& app) {
  std::vector<kit::WindowId> ids;
  for (const auto& handle : app.windows()) ids.push_back(handle.id());
  return ids;
}

// Letting go of an image: the kit paints straight from the frame's pixels and keeps nothing per
// window, so dropping the cache's share frees the frame once its sink and its elements have
// moved on.
void release(std::vector<ImageRelease> released) {
  if (released.empty()) return;
  logging::logger(logging::Target::Video)->trace("released {} video images", released.size());
}

kit::Task<void> sweep_video_images(kit::App& app, std::weak_ptr<VideoImageCache> weak) {
  for (;;) {
    co_await kit::sleep(app.executor(), kVideoSweepInterval);
    auto cache = weak.lock();
    if (!cache) co_return;
    release(cache->sweep(open_window_ids(app)));
    if (cache->empty()) {
      cache->sweeping = false;
      co_return;
    }
  }
}

}  // namespace

VideoImageCache& video_image_cache(kit::App& app) { return *shared_cache(app); }

void paint_latest_video_frame(kit::App& app, kit::WindowId window, const NewestFrame& frame,
                              QPainter& painter, const kit::Rect& bounds, video::ImageFit fit,
                              float radius) {
  auto cache = shared_cache(app);
  release(cache->paint(app.executor().now(), open_window_ids(app), window, frame));
  if (!cache->sweeping && !cache->empty()) {
    cache->sweeping = true;
    app.spawn(sweep_video_images(app, cache)).detach();
  }
  video::paint_video_frame(painter, frame, bounds, fit, radius);
}

kit::Element video_frame_element(kit::Window& window, NewestFrame frame, video::ImageFit fit,
                                 float radius) {
  return live_video(std::move(frame), fit, radius,
                    [&app = window.app(), id = window.id(), fit, radius](
                        QPainter& painter, const kit::Rect& bounds, const NewestFrame& shown) {
                      paint_latest_video_frame(app, id, shown, painter, bounds, fit, radius);
                    });
}

}  // namespace orvix_desktop::video
