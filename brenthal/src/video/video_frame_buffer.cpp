/*
 * Forwards calls on reference-holding handles to the libwebrtc buffers they point to. A generic
 * buffer yields typed views through to_i420 or the get_ methods, and I420Buffer::buffer leads back
 * to the generic form; a view has its own reference, so it can outlive the handle it came from.
 * The functions at the end create, copy or scale pixels and wrap the result. The I420 accessors
 * dereference without a null test, so a view that may be empty must be checked with empty() first.
 */
#include "brenthal/src/video/video_frame_buffer.h"

#include "api/video/i420_buffer.h"
#include "api/video/video_frame_buffer.h"

namespace brenthal {

VideoFrameBuffer::VideoFrameBuffer(webrtc::VideoFrameBuffer* buffer) : buffer_(buffer) {}
VideoFrameBuffer::~VideoFrameBuffer() = default;
VideoFrameBuffer::VideoFrameBuffer(const VideoFrameBuffer&) = default;
VideoFrameBuffer& VideoFrameBuffer::operator=(const VideoFrameBuffer&) = default;

int VideoFrameBuffer::width() const { return buffer_->width(); }
int VideoFrameBuffer::height() const { return buffer_->height(); }
// The plain cast matches VideoBufferType only while that enum keeps libwebrtc's numbers.
int32_t VideoFrameBuffer::type() const { return static_cast<int32_t>(buffer_->type()); }

I420Buffer VideoFrameBuffer::to_i420() const {
  // After a conversion this local is the sole owner of the new pixels, so it must live until the
  // returned view has taken its own reference.
  auto i420 = buffer_->ToI420();
  return I420Buffer(i420.get());
}

I420Buffer VideoFrameBuffer::get_i420() const {
  // Only the exact kind passes: an I420A buffer gets an empty view too, although it also has Y, U
  // and V planes.
  if (buffer_->type() != webrtc::VideoFrameBuffer::Type::kI420) return I420Buffer();
  return I420Buffer(buffer_->GetI420());
}
PlanarYuv8Buffer VideoFrameBuffer::get_i422() const { return PlanarYuv8Buffer(buffer_->GetI422()); }
PlanarYuv8Buffer VideoFrameBuffer::get_i444() const { return PlanarYuv8Buffer(buffer_->GetI444()); }
NV12Buffer VideoFrameBuffer::get_nv12() const { return NV12Buffer(buffer_->GetNV12()); }

I420Buffer::I420Buffer() = default;
I420Buffer::I420Buffer(const webrtc::I420BufferInterface* buffer) : buffer_(buffer) {}
I420Buffer::~I420Buffer() = default;
I420Buffer::I420Buffer(const I420Buffer&) = default;
I420Buffer& I420Buffer::operator=(const I420Buffer&) = default;

int I420Buffer::width() const { return buffer_->width(); }
int I420Buffer::height() const { return buffer_->height(); }
int I420Buffer::chroma_width() const { return buffer_->ChromaWidth(); }
int I420Buffer::chroma_height() const { return buffer_->ChromaHeight(); }
const uint8_t* I420Buffer::data_y() const { return buffer_->DataY(); }
const uint8_t* I420Buffer::data_u() const { return buffer_->DataU(); }
const uint8_t* I420Buffer::data_v() const { return buffer_->DataV(); }
int I420Buffer::stride_y() const { return buffer_->StrideY(); }
int I420Buffer::stride_u() const { return buffer_->StrideU(); }
int I420Buffer::stride_v() const { return buffer_->StrideV(); }

I420Planes I420Buffer::planes() const {
  return {mutable_data_y(), stride_y(), mutable_data_u(), stride_u(), mutable_data_v(), stride_v()};
}
// The pointers carry no reference, so they are good only while some handle keeps the buffer alive.
ConstI420Planes I420Buffer::const_planes() const {
  return {data_y(), stride_y(), data_u(), stride_u(), data_v(), stride_v()};
}

VideoFrameBuffer I420Buffer::buffer() const {
  // The generic handle stores a non-const pointer, hence the cast; the view must not be empty
  // here.
  return VideoFrameBuffer(const_cast<webrtc::I420BufferInterface*>(buffer_.get()));
}

PlanarYuv8Buffer::PlanarYuv8Buffer(const webrtc::PlanarYuv8Buffer* buffer) : buffer_(buffer) {}
PlanarYuv8Buffer::~PlanarYuv8Buffer() = default;
PlanarYuv8Buffer::PlanarYuv8Buffer(const PlanarYuv8Buffer&) = default;
PlanarYuv8Buffer& PlanarYuv8Buffer::operator=(const PlanarYuv8Buffer&) = default;
int PlanarYuv8Buffer::width() const { return buffer_->width(); }
int PlanarYuv8Buffer::height() const { return buffer_->height(); }
int PlanarYuv8Buffer::chroma_width() const { return buffer_->ChromaWidth(); }
int PlanarYuv8Buffer::chroma_height() const { return buffer_->ChromaHeight(); }
ConstI420Planes PlanarYuv8Buffer::const_planes() const {
  return {buffer_->DataY(),   buffer_->StrideY(), buffer_->DataU(),
          buffer_->StrideU(), buffer_->DataV(),   buffer_->StrideV()};
}

NV12Buffer::NV12Buffer(const webrtc::NV12BufferInterface* buffer) : buffer_(buffer) {}
NV12Buffer::~NV12Buffer() = default;
NV12Buffer::NV12Buffer(const NV12Buffer&) = default;
NV12Buffer& NV12Buffer::operator=(const NV12Buffer&) = default;
int NV12Buffer::width() const { return buffer_->width(); }
int NV12Buffer::height() const { return buffer_->height(); }
const uint8_t* NV12Buffer::data_y() const { return buffer_->DataY(); }
const uint8_t* NV12Buffer::data_uv() const { return buffer_->DataUV(); }
int NV12Buffer::stride_y() const { return buffer_->StrideY(); }
// Counts bytes, not U/V pairs: a frame 640 pixels wide has 320 pairs a row, so at least 640 bytes.
int NV12Buffer::stride_uv() const { return buffer_->StrideUV(); }

VideoFrameBuffer new_i420_buffer(int width, int height) {
  auto buffer = webrtc::I420Buffer::Create(width, height);
  // Create leaves the memory unset, so without this the frame would show whatever was there.
  webrtc::I420Buffer::SetBlack(buffer.get());
  return VideoFrameBuffer(buffer.get());
}

// Returns the I420 view, not the generic buffer, so the caller can fill the planes through
// planes() and then pass on buffer().
I420Buffer new_i420_buffer(int width, int height, int stride_y, int stride_u, int stride_v) {
  auto buffer = webrtc::I420Buffer::Create(width, height, stride_y, stride_u, stride_v);
  return I420Buffer(buffer.get());
}

VideoFrameBuffer new_black_i420_frame_buffer(int width, int height, int stride_y, int stride_u,
                                             int stride_v) {
  auto buffer = webrtc::I420Buffer::Create(width, height, stride_y, stride_u, stride_v);
  webrtc::I420Buffer::SetBlack(buffer.get());
  return VideoFrameBuffer(buffer.get());
}

I420Buffer copy_i420_buffer(const VideoFrameBuffer& buffer) {
  auto i420 = buffer.native()->ToI420();
  // ToI420 hands back the same buffer when it already is I420, so this explicit copy is what
  // guarantees separate pixels.
  auto copy = webrtc::I420Buffer::Copy(*i420);
  return I420Buffer(copy.get());
}

I420Buffer scale_buffer(const I420Buffer& buffer, int width, int height) {
  auto* source = const_cast<webrtc::I420BufferInterface*>(buffer.native());
  // The crop rectangle is the whole source, so nothing is cut off and the aspect ratio is not
  // kept: 1280x720 to 320x320 shrinks the width 4 times and the height 2.25 times.
  auto scaled = source->CropAndScale(0, 0, source->width(), source->height(), width, height);
  auto i420 = scaled->ToI420();
  return I420Buffer(i420.get());
}

}  // namespace brenthal
