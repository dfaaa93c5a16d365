/*
 * Asks the engine for a camera quality that fits the size a member is shown at.
 * `choose_widget_qualities` turns each size into a class and hands it to `request_member_quality`
 * inside an update of that member, where the last class asked for filters out repeats.
 */
#include "apps/desktop/src/state/call/video_quality.h"

#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

constexpr double kHighQualityFrom = 540;
constexpr double kMediumQualityFrom = 270;

void request(CallEngine& engine, const kit::Entity<Member>& member, std::uint8_t quality,
             kit::App& app) {
  app.update(member,
             [&](Member& m, kit::Context<Member>&) { request_member_quality(m, engine, quality); });
}

}  // namespace

std::uint8_t quality_for_size(double size) {
  // Bounds are inclusive: 540 gives 2, 539 gives 1 and 269 gives 0.
  if (size >= kHighQualityFrom) return 2;
  if (size >= kMediumQualityFrom) return 1;
  return 0;
}

void request_member_quality(Member& member, CallEngine& engine, std::uint8_t quality) {
  // The user's own camera is not received from the server: there is nothing to ask for it.
  if (!member.camera || member.camera->track.empty()) return;
  if (member.camera->requested_quality == quality) return;
  // Kept in the camera's view, so a newly opened view has none and its first request goes out,
  // even for 0.
  member.camera->requested_quality = quality;
  engine.set_member_track_option(member.camera->identity, member.camera->track, quality);
}

void choose_widget_qualities(CallEngine& engine, const std::vector<kit::Entity<Member>>& shown,
                             const std::map<kit::EntityId, double>& sizes, kit::App& app) {
  for (const auto& member : shown) {
    // A shown member without a size is not skipped: it is asked for at the lowest quality.
    const auto size = sizes.find(member.id());
    request(engine, member, quality_for_size(size == sizes.end() ? 0 : size->second), app);
  }
}

}  // namespace orvix_desktop::call
