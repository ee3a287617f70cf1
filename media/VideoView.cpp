#include "VideoView.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "FrameStamp.h"
#include "LatencyLog.h"
#include "StreamStats.h"
#include "app/Application.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "render/Texture2D.h"

CVideoView* CVideoView::create() {
    CVideoView* view = new (std::nothrow) CVideoView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

bool CVideoView::init() {
    // Sprite::initWithTexture would call init() again: set the texture on the plain sprite instead.
    if (!Sprite::init()) return false;
    // Black and fully transparent until the first frame arrives.
    void* zeros = std::calloc(kFrameBytes, 1);
    if (!zeros) return false;
    engine::Texture2D* texture = new (std::nothrow) engine::Texture2D();
    const bool ok = texture && texture->initWithData(zeros, kFrameBytes, engine::Texture2D::PixelFormat::RGBA8888,
                                                     kWidth, kHeight, engine::Size(kWidth, kHeight));
    std::free(zeros);
    if (ok) setTexture(texture);  // the whole texture becomes the sprite's rectangle
    if (texture) texture->release();  // the sprite holds its own reference
    if (!ok) return false;
    m_spare.reserve(kMaxQueuedFrames);
    return true;
}

CVideoView::~CVideoView() { Close(); }

void CVideoView::Close() {
    m_closing.store(true);
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (VideoFrame* frame : m_frames) FreeFrame(frame);
    for (VideoFrame* frame : m_spare) FreeFrame(frame);
    m_frames.clear();
    m_spare.clear();
}

void CVideoView::FreeFrame(VideoFrame* frame) {
    std::free(frame->data);
    std::free(frame);
}

bool CVideoView::RenderFrame(int pixel_format, const unsigned char* data, unsigned length, unsigned width,
                             unsigned height) {
    return Offer(pixel_format == kBGRA8888 ? kBGRA8888 : kRGBA8888, false, data, length, width, height, 0, 0);
}

bool CVideoView::Offer(int format, bool opaque, const unsigned char* data, unsigned length, unsigned width,
                       unsigned height, long long receivedUs, long long decodedUs) {
    const long long handedUs = stamp::NowUs();
    if (m_closing.load(std::memory_order_acquire)) return false;
    if (!data || length == 0 || width == 0 || height == 0) return false;
    if (width > static_cast<unsigned>(kWidth) || height > static_cast<unsigned>(kHeight)) return false;
    const unsigned bytes = width * height * 4;  // at most kFrameBytes: no overflow
    if (length > bytes) return false;

    // Never wait: when the drawing side holds the queue, this frame is simply dropped.
    std::unique_lock<std::mutex> lock(m_queueLock, std::try_to_lock);
    if (!lock.owns_lock() || m_closing.load()) return false;
    if (m_frames.size() >= kMaxQueuedFrames) return false;

    VideoFrame* frame = nullptr;
    while (!m_spare.empty() && !frame) {
        frame = m_spare.back();
        m_spare.pop_back();
        if (static_cast<unsigned>(frame->width * frame->height * 4) < bytes) {
            FreeFrame(frame);  // too small for this size: make a new one
            frame = nullptr;
        }
    }
    if (!frame) {
        frame = static_cast<VideoFrame*>(std::malloc(sizeof(VideoFrame)));
        unsigned char* buffer = static_cast<unsigned char*>(std::malloc(bytes));
        if (!frame || !buffer) {
            std::free(frame);
            std::free(buffer);
            return false;
        }
        frame->data = buffer;
    }
    std::memcpy(frame->data, data, length);
    if (length < bytes) std::memset(frame->data + length, 0, bytes - length);
    frame->format = format;
    frame->opaque = opaque && length == bytes;  // a short frame's zeroed rest is transparent
    frame->length = length;
    frame->width = static_cast<int>(width);
    frame->height = static_cast<int>(height);
    frame->receivedUs = receivedUs;
    frame->decodedUs = decodedUs;
    frame->handedUs = handedUs;
    m_frames.push_back(frame);
    lock.unlock();
    // The director draws only changed frames: a waiting picture is a change (its upload happens
    // while drawing). Marked through the main thread's queue, drained before the frame draws.
    engine::Director* director = engine::Director::getInstance();
    director->getScheduler()->performFunctionInMainThread([director] { director->markDirty(); });
    engine::Application::requestFrame();  // shown at once, not at the next tick
    return true;
}

bool CVideoView::UploadFrame(const VideoFrame& frame) {
    engine::Texture2D* texture = getTexture();
    const auto format = frame.format == kBGRA8888 ? engine::Texture2D::PixelFormat::BGRA8888
                                                  : engine::Texture2D::PixelFormat::RGBA8888;
    return texture && texture->updateWithData(frame.data, format, 0, 0, frame.width, frame.height, frame.opaque);
}

void CVideoView::draw(engine::Renderer* renderer, const engine::AffineTransform& toWorld, uint32_t flags) {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_frames.empty()) {
            VideoFrame* frame = m_frames.front();
            m_frames.pop_front();
            if (UploadFrame(*frame) && latency::Enabled())
                latency::NoteFrameDrawn({frame->receivedUs, frame->decodedUs, frame->handedUs, stamp::NowUs()});
            m_spare.push_back(frame);  // capacity reserved at init: no allocation here
            // A backlog (a burst, or frames that came while the view was not drawn) would otherwise
            // stay for good, one frame per draw at the rate frames arrive: run the next frame now,
            // so it drains at the drawing's pace and the picture catches up with the stream.
            if (!m_frames.empty()) engine::Application::requestFrame();
        }
    }
    Sprite::draw(renderer, toWorld, flags);
}

void CVideoView::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    if (!out || out->width < 1 || out->height < 1) return;
    int format = 0;
    if (out->format == Ostrel::OUT_VIDEO_BGRA8888)
        format = kBGRA8888;
    else if (out->format == Ostrel::OUT_VIDEO_RGBA8888)
        format = kRGBA8888;
    else
        return;
    if (out->stride != out->width * 4) return;  // rows must be packed
    // Both output formats carry alpha 255 in every pixel.
    const bool queued = Offer(format, true, out->data, out->length, static_cast<unsigned>(out->width),
                              static_cast<unsigned>(out->height), out->receivedUs, out->decodedUs);
    media::StreamStats::Get().OnPictureReceived(stamp::NowUs(), out->unitBytes, out->receivedUs, out->decodedUs,
                                                !queued);
}

size_t CVideoView::GetQueuedFrameCount() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_frames.size();
}
