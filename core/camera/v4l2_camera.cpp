/*
 * Finds the capture nodes under /dev, opens one and streams frames from it through buffers shared
 * with the driver. The open functions hand a checked descriptor to the camera object, which closes
 * it in its destructor. The calls have an order: modes fills the list that start searches, start
 * maps and queues the buffers, and each read gives the previous buffer back before it takes the
 * next filled one. The capture thread does all of this; interrupt touches just the eventfd that
 * read polls beside the device.
 */
#include "core/camera/v4l2_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/camera/camera_frame.h"
#include "core/camera/camera_log.h"

namespace orvix_core::camera {
namespace {

constexpr int kReadWaitMs = 2'000;
constexpr std::uint32_t kBufferCount = 4;
// 64 MiB for each buffer; start refuses a larger one before mapping it.
constexpr std::uint32_t kMaxBufferBytes = 64u << 20;

// Repeats a call that a signal broke off. `*error` is written on failure only, so after a success
// it keeps the caller's earlier value.
int raw_ioctl(int fd, unsigned long request, void* arg, int* error) {
  int r = 0;
  do {
    r = ::ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  if (r == -1 && error) *error = errno;
  return r == -1 ? -1 : 0;
}

std::optional<std::uint32_t> video_number(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // At most nine characters leave at most four digits, so the number cannot overflow: "video12"
  // gives 12, while "video" and "video12345" give none.
  if (name.rfind("video", 0) != 0 || name.size() == 5 || name.size() > 9) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : name.substr(5)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

}  // namespace

V4l2Camera::V4l2Camera(int fd, std::string name)
    : fd_(fd), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), name_(std::move(name)) {}

// Streaming stops before the buffers are unmapped, and the descriptor closes last because
// VIDIOC_STREAMOFF still needs it. This also cleans up after a start that failed halfway.
V4l2Camera::~V4l2Camera() {
  if (streaming_) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    (void)xioctl(VIDIOC_STREAMOFF, &type, nullptr);
  }
  for (const auto& b : buffers_) ::munmap(b.start, b.length);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  ::close(fd_);
}

int V4l2Camera::xioctl(unsigned long request, void* arg, int* error) const {
  return raw_ioctl(fd_, request, arg, error);
}

std::vector<CameraMode> V4l2Camera::modes() {
  ORVIX_DCHECK_RUN_ON(owner_);
  // The full entries stay in modes_, because start needs the fourcc and the exact interval, which
  // the returned modes do not carry.
  modes_ = list_v4l2_modes(
      [this](unsigned long request, void* arg, int* error) { return xioctl(request, arg, error); });
  std::vector<CameraMode> out;
  out.reserve(modes_.size());
  for (const auto& m : modes_) out.push_back(m.mode);
  return out;
}

std::expected<FrameFormat, std::string> V4l2Camera::start(const CameraMode& mode) {
  ORVIX_DCHECK_RUN_ON(owner_);
  // Before modes has run the list is empty and every mode is refused. Of several equal modes, the
  // first in the device's order is taken.
  const auto chosen =
      std::find_if(modes_.begin(), modes_.end(), [&](const V4l2Mode& m) { return m.mode == mode; });
  if (chosen == modes_.end())
    return std::unexpected(std::string("the camera offers no video mode"));
  int error = 0;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = mode.width;
  format.fmt.pix.height = mode.height;
  format.fmt.pix.pixelformat = chosen->fourcc;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  if (xioctl(VIDIOC_S_FMT, &format, &error) != 0) {
    return std::unexpected(describe_v4l2_error(error, "set the camera's mode"));
  }
  // VIDIOC_S_FMT writes back what the driver settled on, which may differ from the request. The
  // checks and format_ therefore use the answer, not `mode`.
  const auto& pix = format.fmt.pix;
  const PixelFormat pixels = pixel_format_of_fourcc(pix.pixelformat);
  if (pixels == PixelFormat::Other || pix.width < 2 || pix.height < 2 ||
      pix.width > kMaxFrameSide || pix.height > kMaxFrameSide) {
    return std::unexpected(std::string("the camera offers no video mode"));
  }
  std::uint32_t stride = pix.bytesperline;
  // When the driver gives no row length, rows are taken as unpadded: YUYV has two bytes a pixel,
  // so 1280 pixels make 2560 bytes; the other formats use the width.
  if (stride == 0) stride = pixels == PixelFormat::Yuyv ? pix.width * 2 : pix.width;
  format_ = {pix.width, pix.height, stride, pixels};

  if (chosen->interval_numerator != 0) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = chosen->interval_numerator;
    parm.parm.capture.timeperframe.denominator = chosen->interval_denominator;
    (void)xioctl(VIDIOC_S_PARM, &parm, nullptr);  // a camera may keep its own rate
  }

  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (xioctl(VIDIOC_REQBUFS, &request, &error) != 0 || request.count == 0) {
    // A success that grants no buffers leaves `error` at 0, so ENOMEM stands in for it.
    return std::unexpected(describe_v4l2_error(error ? error : ENOMEM, "start the camera"));
  }
  // The driver may grant another count than the 4 asked for; at most 16 are mapped.
  for (std::uint32_t i = 0; i < std::min(request.count, kBufferCount * 4); ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (xioctl(VIDIOC_QUERYBUF, &buffer, &error) != 0) {
      return std::unexpected(describe_v4l2_error(error, "start the camera"));
    }
    if (buffer.length == 0 || buffer.length > kMaxBufferBytes) {
      return std::unexpected(std::string("start the camera: the camera's buffers are too large"));
    }
    void* start =
        ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
    if (start == MAP_FAILED) {
      return std::unexpected(describe_v4l2_error(errno, "start the camera"));
    }
    // Recorded before it is queued, so the destructor unmaps it even if queuing fails. One entry
    // per pass also keeps the position in buffers_ equal to the driver's index, on which read
    // relies.
    buffers_.push_back({start, buffer.length});
    if (xioctl(VIDIOC_QBUF, &buffer, &error) != 0) {
      return std::unexpected(describe_v4l2_error(error, "start the camera"));
    }
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(VIDIOC_STREAMON, &type, &error) != 0) {
    return std::unexpected(describe_v4l2_error(error, "start the camera"));
  }
  streaming_ = true;
  return format_;
}

// Gives the driver back the buffer of the last read. Until then the driver does not refill it, so
// the frame's bytes hold still between two reads. Does nothing when no buffer is held.
void V4l2Camera::requeue_held() {
  if (held_ < 0) return;
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  buffer.index = static_cast<std::uint32_t>(held_);
  (void)xioctl(VIDIOC_QBUF, &buffer, nullptr);
  held_ = -1;
}

std::expected<std::optional<CapturedFrame>, std::string> V4l2Camera::read() {
  ORVIX_DCHECK_RUN_ON(owner_);
  requeue_held();
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  // Without an eventfd only the device is polled, and fds[1].revents keeps its initial 0, so the
  // wake test below stays false.
  const int ready = ::poll(fds, wake_fd_ >= 0 ? 2 : 1, kReadWaitMs);
  if (ready < 0) {
    if (errno == EINTR) return std::nullopt;
    return std::unexpected(describe_v4l2_error(errno, "read from the camera"));
  }
  // The wake is tested before the device's errors, so an interrupted read ends quietly even if the
  // device has failed too. The eventfd is never drained, so later reads return at once as well.
  if (ready == 0 || (fds[1].revents & POLLIN)) return std::nullopt;
  if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
    return std::unexpected(std::string("the camera stopped delivering frames"));
  }
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  int error = 0;
  if (xioctl(VIDIOC_DQBUF, &buffer, &error) != 0) {
    // The node is opened non-blocking, so a wake-up without a filled buffer ends here as no frame
    // instead of hanging.
    if (error == EAGAIN) return std::nullopt;
    return std::unexpected(describe_v4l2_error(error, "read from the camera"));
  }
  if (buffer.index >= buffers_.size()) {
    return std::unexpected(std::string("the camera stopped delivering frames"));
  }
  // Noted before the error flag is looked at, so that the buffer of a damaged frame is queued
  // again too; otherwise the driver would run out of buffers.
  held_ = static_cast<int>(buffer.index);
  if (buffer.flags & V4L2_BUF_FLAG_ERROR) return std::nullopt;
  const Mapping& mapping = buffers_[buffer.index];
  // The driver's byte count is capped at the mapping, so the frame cannot reach past it.
  const std::size_t used = std::min<std::size_t>(buffer.bytesused, mapping.length);
  return CapturedFrame{{static_cast<const std::uint8_t*>(mapping.start), used}, format_};
}

void V4l2Camera::interrupt() {
  if (wake_fd_ < 0) return;
  // An eventfd takes an 8-byte number and stays readable while its counter is above zero, so an
  // interrupt sent before the poll is not lost.
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

namespace {

// The /dev/video* nodes in number order.
std::vector<std::filesystem::path> video_nodes() {
  // Sorting on the number puts video2 before video10, which sorting the paths as text would not.
  std::vector<std::pair<std::uint32_t, std::filesystem::path>> devices;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    if (auto n = video_number(entry.path())) devices.emplace_back(*n, entry.path());
  }
  std::sort(devices.begin(), devices.end());
  std::vector<std::filesystem::path> paths;
  for (auto& [number, path] : devices) paths.push_back(std::move(path));
  return paths;
}

// Opens `path` when it captures video by streaming: the descriptor and the card name (kept
// printable). Otherwise the error of the open (`refused`), or none for another kind of node.
struct OpenedNode {
  int fd = -1;
  std::string name;
};
// The caller owns the returned descriptor. `refused` keeps the first failed open and is not
// overwritten by later ones.
std::optional<OpenedNode> open_capture_node(const std::filesystem::path& path,
                                            std::optional<std::string>& refused) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (!refused) refused = describe_v4l2_error(errno, "open the camera");
    return std::nullopt;
  }
  v4l2_capability caps{};
  if (raw_ioctl(fd, VIDIOC_QUERYCAP, &caps, nullptr) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  // `capabilities` describes the whole device, `device_caps` this node. One camera may have
  // several nodes, and those that do not capture video are sorted out by the latter.
  const std::uint32_t device_caps =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  if (!(device_caps & V4L2_CAP_VIDEO_CAPTURE) || !(device_caps & V4L2_CAP_STREAMING)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string name(reinterpret_cast<const char*>(caps.card),
                   strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
  // The card name is the device's text: keep it printable before it reaches the log.
  for (char& c : name) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, count as
    // below 0x20 and turn into a question mark.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  if (name.empty()) name = "?";
  return OpenedNode{fd, std::move(name)};
}

}  // namespace

std::vector<V4l2CameraEntry> list_v4l2_cameras() {
  std::vector<V4l2CameraEntry> cameras;
  for (const auto& path : video_nodes()) {
    // The reason is dropped: a node that cannot be opened is just absent from the list.
    std::optional<std::string> refused;
    if (auto node = open_capture_node(path, refused)) {
      ::close(node->fd);
      cameras.push_back({path.string(), std::move(node->name)});
    }
  }
  return cameras;
}

std::expected<std::unique_ptr<CameraDevice>, std::string> open_v4l2_camera(
    const std::optional<std::string>& chosen) {
  std::optional<std::string> refused;
  if (chosen && video_number(*chosen)) {
    if (auto node = open_capture_node(*chosen, refused))
      return std::make_unique<V4l2Camera>(node->fd, std::move(node->name));
    camera_log()->warn("the chosen camera is not there; the first camera is used");
    // Forgets why the chosen camera failed, so that an error returned below comes from the scan of
    // all nodes.
    refused.reset();
  }
  for (const auto& path : video_nodes()) {
    if (auto node = open_capture_node(path, refused))
      return std::make_unique<V4l2Camera>(node->fd, std::move(node->name));
  }
  // Reached only when no node could be used; a refused open tells the user more than "no camera
  // found".
  if (refused) return std::unexpected(*refused);
  return std::unexpected(std::string("no camera found"));
}

std::expected<std::unique_ptr<CameraDevice>, std::string> open_first_v4l2_camera() {
  return open_v4l2_camera(std::nullopt);
}

}  // namespace orvix_core::camera
