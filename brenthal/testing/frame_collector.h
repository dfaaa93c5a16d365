// The end of a frame transformer's chain in a test: keeps the bytes of every frame handed to it,
// in order.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "api/frame_transformer_interface.h"

namespace brenthal::testing {

class FrameCollector : public webrtc::TransformedFrameCallback {
 public:
  void OnTransformedFrame(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override {
    std::lock_guard lock(mutex);
    auto data = frame->GetData();
    frames.emplace_back(data.begin(), data.end());
  }

  std::mutex mutex;
  std::vector<std::vector<uint8_t>> frames;  // guarded by mutex while a transformer runs
};

}  // namespace brenthal::testing
