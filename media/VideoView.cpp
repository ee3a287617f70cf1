#include "VideoView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FrameStamp.h"
#include "LatencyLog.h"
#include "StreamStats.h"
#include "app/Application.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "render/GLView.h"
#include "render/PixelRows.h"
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

CVideoView* CVideoView::createWithPlanes() {
    CVideoView* view = new (std::nothrow) CVideoView();
    if (view) view->m_forcePlanes = true;
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

VideoFrame* CVideoView::MakeSlot(bool locked) {
    VideoFrame* frame = new (std::nothrow) VideoFrame{};
    engine::Texture2D* texture = new (std::nothrow) engine::Texture2D();
    if (!frame || !texture || !texture->initStreaming(kWidth, kHeight)) {
        delete frame;
        if (texture) texture->release();
        return nullptr;
    }
    frame->texture = texture;
    if (locked) {
        frame->data = static_cast<unsigned char*>(texture->lockPixels(&frame->pitch));
        if (!frame->data) {
            FreeSlot(frame);
            return nullptr;
        }
    }
    return frame;
}

VideoFrame* CVideoView::MakePlanarSlot() {
    VideoFrame* frame = new (std::nothrow) VideoFrame{};
    unsigned char* data = static_cast<unsigned char*>(std::malloc(kPlanarBytes));
    if (!frame || !data) {
        delete frame;
        std::free(data);
        return nullptr;
    }
    frame->data = data;
    frame->pitch = kWidth;
    frame->format = kI420;
    return frame;
}

void CVideoView::FreeSlot(VideoFrame* frame) {
    if (!frame) return;
    if (frame->texture)
        frame->texture->release();
    else
        std::free(frame->data);  // a planar slot's own buffer
    delete frame;
}

int CVideoView::PreferredVideoFormat() const { return m_planes ? Ostrel::OUT_VIDEO_I420 : Ostrel::OUT_VIDEO_BGRA8888; }

bool CVideoView::init() {
    // Sprite::initWithTexture would call init() again: set the texture on the plain sprite instead.
    if (!Sprite::init()) return false;
    engine::GLView* glview = engine::GLView::getCurrent();
    m_planes = m_forcePlanes || (glview && glview->takesPlanarTextures());
    if (m_planes) {
        m_planeTexture = new (std::nothrow) engine::Texture2D();
        if (!m_planeTexture || !m_planeTexture->initPlanar(kWidth, kHeight)) return false;
        setTexture(m_planeTexture);
        m_free.reserve(kMaxQueuedFrames);
        for (size_t i = 0; i < kMaxQueuedFrames; ++i) {
            VideoFrame* frame = MakePlanarSlot();
            if (!frame) return false;
            m_free.push_back(frame);
        }
        return true;
    }
    // Black and fully transparent until the first frame arrives.
    m_shown = MakeSlot(false);
    if (!m_shown) return false;
    setTexture(m_shown->texture);  // the whole texture becomes the sprite's rectangle
    // Every slot a full queue needs, locked and ready: the producer can never make one.
    m_free.reserve(kMaxQueuedFrames);
    for (size_t i = 0; i < kMaxQueuedFrames; ++i) {
        VideoFrame* frame = MakeSlot(true);
        if (!frame) return false;
        m_free.push_back(frame);
    }
    return true;
}

CVideoView::~CVideoView() {
    Close();
    FreeSlot(m_lent);  // no producer any more: the sinks were detached
    m_lent = nullptr;
    FreeSlot(m_shown);  // the sprite holds its own reference to the texture
    m_shown = nullptr;
    if (m_planeTexture) m_planeTexture->release();
    m_planeTexture = nullptr;
}

void CVideoView::Close() {
    m_closing.store(true);
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (VideoFrame* frame : m_frames) FreeSlot(frame);
    for (VideoFrame* frame : m_free) FreeSlot(frame);
    m_frames.clear();
    m_free.clear();
}

bool CVideoView::RenderFrame(int pixel_format, const unsigned char* data, unsigned length, unsigned width,
                             unsigned height) {
    return Offer(pixel_format == kBGRA8888 ? kBGRA8888 : kRGBA8888, false, data, length, width, height, 0, 0);
}

void CVideoView::WritePicture(VideoFrame* frame, int format, bool opaque, const unsigned char* data, unsigned length,
                              unsigned width, unsigned height) {
    const size_t row = size_t(width) * 4;
    const bool whole = width == unsigned(kWidth) && height == unsigned(kHeight) && length == kFrameBytes;
    bool allOpaque = true;
    for (unsigned y = 0; y < unsigned(kHeight); ++y) {
        unsigned char* out = frame->data + size_t(y) * size_t(frame->pitch);
        // Bytes of this row the picture gives (a short picture ends inside a row or before it).
        const size_t start = size_t(y) * row;
        const size_t given = y < height && start < length ? std::min(row, size_t(length) - start) : 0;
        const size_t pixels = given / 4;
        if (pixels > 0) {
            if (format == kBGRA8888) {
                std::memcpy(out, data + start, pixels * 4);
                if (!opaque) allOpaque = allOpaque && engine::pixels::AllOpaque(out, pixels);
            } else {
                allOpaque = engine::pixels::SwapRedBlue(data + start, out, pixels) && allOpaque;
            }
        }
        if (pixels < size_t(kWidth)) std::memset(out + pixels * 4, 0, (size_t(kWidth) - pixels) * 4);
    }
    // Pictures the decoder vouches for are not looked at; the others were.
    frame->opaque = whole && (format == kBGRA8888 && opaque ? true : allOpaque);
}

void CVideoView::WritePlanes(VideoFrame* frame, int format, const unsigned char* data, unsigned length,
                             unsigned width, unsigned height, int stride) {
    unsigned char* y = frame->data;
    unsigned char* u = y + size_t(kWidth) * kHeight;
    unsigned char* v = u + size_t(kWidth / 2) * (kHeight / 2);
    // What the picture does not cover is black.
    std::memset(y, 16, size_t(kWidth) * kHeight);
    std::memset(u, 128, size_t(kWidth / 2) * (kHeight / 2) * 2);
    if (format == kI420) {
        const unsigned char* sy = data;
        const unsigned char* su = sy + size_t(stride) * height;
        const unsigned char* sv = su + size_t(stride / 2) * (height / 2);
        const size_t have = length;
        for (unsigned r = 0; r < height && size_t(r + 1) * size_t(stride) <= have; ++r)
            std::memcpy(y + size_t(r) * kWidth, sy + size_t(r) * size_t(stride), width);
        for (unsigned r = 0; r < height / 2; ++r) {
            if (size_t(sv - data) + size_t(r + 1) * size_t(stride / 2) > have) break;
            std::memcpy(u + size_t(r) * (kWidth / 2), su + size_t(r) * size_t(stride / 2), width / 2);
            std::memcpy(v + size_t(r) * (kWidth / 2), sv + size_t(r) * size_t(stride / 2), width / 2);
        }
        return;
    }
    // Packed R G B A or B G R A rows: BT.601 limited range, chroma from each 2x2 block's mean.
    const int ri = format == kBGRA8888 ? 2 : 0, bi = format == kBGRA8888 ? 0 : 2;
    const unsigned rows = std::min<unsigned>(height, length / unsigned(stride));
    for (unsigned r = 0; r < rows; ++r) {
        const unsigned char* px = data + size_t(r) * size_t(stride);
        for (unsigned c = 0; c < width; ++c, px += 4)
            y[size_t(r) * kWidth + c] = static_cast<unsigned char>(((66 * px[ri] + 129 * px[1] + 25 * px[bi] + 128) >> 8) + 16);
    }
    for (unsigned r = 0; r + 1 < rows; r += 2)
        for (unsigned c = 0; c + 1 < width; c += 2) {
            int sum[3] = {0, 0, 0};
            for (unsigned dy = 0; dy < 2; ++dy)
                for (unsigned dx = 0; dx < 2; ++dx) {
                    const unsigned char* px = data + size_t(r + dy) * size_t(stride) + size_t(c + dx) * 4;
                    sum[0] += px[ri];
                    sum[1] += px[1];
                    sum[2] += px[bi];
                }
            const int R = sum[0] / 4, G = sum[1] / 4, B = sum[2] / 4;
            u[size_t(r / 2) * (kWidth / 2) + c / 2] = static_cast<unsigned char>(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
            v[size_t(r / 2) * (kWidth / 2) + c / 2] = static_cast<unsigned char>(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
        }
}

bool CVideoView::Offer(int format, bool opaque, const unsigned char* data, unsigned length, unsigned width,
                       unsigned height, long long receivedUs, long long decodedUs) {
    const long long handedUs = stamp::NowUs();
    if (m_closing.load(std::memory_order_acquire)) return false;
    if (!data || length == 0 || width == 0 || height == 0) return false;
    if (width > static_cast<unsigned>(kWidth) || height > static_cast<unsigned>(kHeight)) return false;
    // At most kFrameBytes: no overflow.
    const unsigned bytes = format == kI420 ? width * height * 3 / 2 : width * height * 4;
    if (length > bytes) return false;
    if (format == kI420 && (!m_planes || (width & 1) || (height & 1))) return false;

    VideoFrame* frame = nullptr;
    {
        // Never wait for a draw: when the drawing side holds the queue, this frame is simply dropped.
        std::unique_lock<std::mutex> lock(m_queueLock, std::try_to_lock);
        if (!lock.owns_lock() || m_closing.load()) return false;
        if (m_frames.size() >= kMaxQueuedFrames || m_free.empty()) return false;
        frame = m_free.back();
        m_free.pop_back();
    }
    // Outside the lock: the slot is this thread's until it is queued.
    if (m_planes)
        WritePlanes(frame, format, data, length, width, height, format == kI420 ? int(width) : int(width) * 4);
    else
        WritePicture(frame, format, opaque, data, length, width, height);
    frame->format = m_planes ? kI420 : format;
    frame->length = length;
    frame->width = static_cast<int>(width);
    frame->height = static_cast<int>(height);
    frame->receivedUs = receivedUs;
    frame->decodedUs = decodedUs;
    frame->handedUs = handedUs;
    return Queue(frame);
}

bool CVideoView::Queue(VideoFrame* frame) {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_closing.load()) {
            m_free.push_back(frame);  // freed with the others by the engine thread
            return false;
        }
        m_frames.push_back(frame);
    }
    // The director draws only changed frames: a waiting picture is a change (it is shown while
    // drawing). Marked through the main thread's queue, drained before the frame draws.
    engine::Director* director = engine::Director::getInstance();
    director->getScheduler()->performFunctionInMainThread([director] { director->markDirty(); });
    engine::Application::requestFrame();  // shown at once, not at the next tick
    return true;
}

bool CVideoView::UploadFrame(const VideoFrame& frame) {
    return frame.texture && frame.texture->unlockPixels(frame.opaque);
}

void CVideoView::Show(VideoFrame* frame) {
    const engine::Rect rect = getTextureRect();
    const engine::Size size = getContentSize();
    setTexture(frame->texture);
    setTextureRect(rect);
    setContentSize(size);
}

void CVideoView::DrawPlanes() {
    VideoFrame* frame = nullptr;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_frames.empty()) return;
        frame = m_frames.front();
        m_frames.pop_front();
        more = !m_frames.empty();
    }
    // Outside the lock: the producer never waits for an upload. The slot is this thread's now.
    const unsigned char* y = frame->data;
    const unsigned char* u = y + size_t(kWidth) * kHeight;
    const unsigned char* v = u + size_t(kWidth / 2) * (kHeight / 2);
    const bool uploaded = m_planeTexture && m_planeTexture->updatePlanar(y, kWidth, u, kWidth / 2, v, kWidth / 2);
    if (uploaded) m_hasPicture = true;
    if (uploaded && latency::Enabled())
        latency::NoteFrameDrawn({frame->receivedUs, frame->decodedUs, frame->handedUs, stamp::NowUs()});
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_closing.load())
            FreeSlot(frame);  // Close already freed the others
        else
            m_free.push_back(frame);  // capacity reserved at init: no allocation here
    }
    // As for packed frames: a backlog drains at the drawing's pace.
    if (more) engine::Application::requestFrame();
}

void CVideoView::draw(engine::Renderer* renderer, const engine::AffineTransform& toWorld, uint32_t flags) {
    if (m_planes) {
        DrawPlanes();
        if (m_hasPicture) Sprite::draw(renderer, toWorld, flags);  // transparent until the first picture
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_frames.empty()) {
            VideoFrame* frame = m_frames.front();
            m_frames.pop_front();
            const bool uploaded = UploadFrame(*frame);
            if (uploaded && latency::Enabled())
                latency::NoteFrameDrawn({frame->receivedUs, frame->decodedUs, frame->handedUs, stamp::NowUs()});
            VideoFrame* done = frame;  // the slot that goes back to the producer
            if (uploaded && !frame->texture->isLocked()) {
                frame->data = nullptr;
                Show(frame);
                done = m_shown;
                m_shown = frame;
            }
            // Locked again for a later picture (a failed upload leaves its slot as it was).
            if (!done->texture->isLocked())
                done->data = static_cast<unsigned char*>(done->texture->lockPixels(&done->pitch));
            if (done->data)
                m_free.push_back(done);  // capacity reserved at init: no allocation here
            else
                FreeSlot(done);  // its view ended; one slot fewer
            // A backlog (a burst, or frames that came while the view was not drawn) would otherwise
            // stay for good, one frame per draw at the rate frames arrive: run the next frame now,
            // so it drains at the drawing's pace and the picture catches up with the stream.
            if (!m_frames.empty()) engine::Application::requestFrame();
        }
    }
    Sprite::draw(renderer, toWorld, flags);
}

uint8_t* CVideoView::AcquireVideoBuffer(int format, int width, int height, int* stride) {
    if (format != PreferredVideoFormat() || width != kWidth || height != kHeight || !stride) return nullptr;
    if (m_closing.load(std::memory_order_acquire)) return nullptr;
    if (!m_lent) {
        // Never wait for a draw, as for any frame.
        std::unique_lock<std::mutex> lock(m_queueLock, std::try_to_lock);
        if (!lock.owns_lock() || m_closing.load()) return nullptr;
        if (m_frames.size() >= kMaxQueuedFrames || m_free.empty()) return nullptr;
        m_lent = m_free.back();
        m_free.pop_back();
    }
    *stride = m_lent->pitch;
    return m_lent->data;
}

void CVideoView::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    if (!out || out->width < 1 || out->height < 1) return;
    if (m_lent && out->data == m_lent->data && out->format == PreferredVideoFormat() && out->width == kWidth &&
        out->height == kHeight && out->stride == m_lent->pitch) {
        // Decoded straight into the slot: queued as it is.
        VideoFrame* frame = m_lent;
        m_lent = nullptr;
        frame->format = m_planes ? kI420 : kBGRA8888;
        frame->opaque = true;  // the decoder's output formats carry alpha 255
        frame->length = m_planes ? kPlanarBytes : kFrameBytes;
        frame->width = kWidth;
        frame->height = kHeight;
        frame->receivedUs = out->receivedUs;
        frame->decodedUs = out->decodedUs;
        frame->handedUs = stamp::NowUs();
        const bool queued = Queue(frame);
        media::StreamStats::Get().OnPictureReceived(stamp::NowUs(), out->unitBytes, out->receivedUs, out->decodedUs,
                                                    !queued);
        return;
    }
    int format = 0;
    if (out->format == Ostrel::OUT_VIDEO_BGRA8888)
        format = kBGRA8888;
    else if (out->format == Ostrel::OUT_VIDEO_RGBA8888)
        format = kRGBA8888;
    else if (out->format == Ostrel::OUT_VIDEO_I420 && m_planes)
        format = kI420;
    else
        return;
    if (out->stride != (format == kI420 ? out->width : out->width * 4)) return;  // rows must be packed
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
