// The scene node a decoded video stream is shown on: a sprite whose 1280x720 texture is updated in
// place. Pictures come in R G B A or B G R A byte order; B G R A is the texture's own, uploaded
// without conversion, and a decoded picture (opaque) is then drawn as a plain copy. The decoder thread offers frames (RenderFrame, never blocking); each draw on
// the engine thread uploads at most one queued frame before drawing the sprite. A queued frame marks
// the director dirty (through the main thread's queue), so the frame after it is drawn even on an
// otherwise idle screen; each upload marks again, so frames still waiting are drawn next. When the
// display falls behind, frames are dropped at the producer instead of piling up.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "MediaSink.h"
#include "VideoFrame.h"
#include "render/Sprite.h"

class CVideoView : public engine::Sprite, public Ostrel::I_VideoRender {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr unsigned kFrameBytes = kWidth * kHeight * 4;  // 3,686,400
    static constexpr size_t kMaxQueuedFrames = 4;  // bounds frame memory to four copies
    static constexpr int kRGBA8888 = 2;            // the engine's pixel-format values
    static constexpr int kBGRA8888 = 1;

    static CVideoView* create();
    bool init() override;

    // Decoder thread. Queues a private copy of the frame; false (frame dropped) when the view is
    // closing, when the drawing side holds the queue, when four frames wait already, or when the
    // frame does not fit the texture (length above width*height*4, or larger than 1280x720).
    // pixel_format: kBGRA8888 for B G R A rows; any other value means R G B A (kRGBA8888).
    bool RenderFrame(int pixel_format, const unsigned char* data, unsigned length, unsigned width,
                     unsigned height);
    // Stops accepting frames and frees the queued ones; the destructor begins with it. After
    // Close, the picture shown stays as it is.
    void Close();

    // Engine thread: uploads the oldest queued frame, if any, then draws the sprite.
    void draw(engine::Renderer* renderer, const engine::AffineTransform& toWorld, uint32_t flags) override;
    const char* getTypeName() const override { return "CVideoView"; }

    // Sink of a streaming connection (its video thread): whole packed RGBA8888 or BGRA8888 frames are
    // queued as RenderFrame queues them, known opaque as the decoder's output formats promise.
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override;

    size_t GetQueuedFrameCount();

protected:
    CVideoView() = default;
    ~CVideoView() override;
    // Replaces the texture's content with the frame; called by draw with the queue lock held.
    virtual bool UploadFrame(const VideoFrame& frame);

private:
    void FreeFrame(VideoFrame* frame);
    // RenderFrame with the decoder's times (0 when unknown).
    bool Offer(int format, bool opaque, const unsigned char* data, unsigned length, unsigned width, unsigned height,
               long long receivedUs, long long decodedUs);

    std::atomic<bool> m_closing{false};  // set once, by Close; read by the producer without the lock
    std::mutex m_queueLock;              // guards m_frames and m_spare; never waited for by the producer
    std::deque<VideoFrame*> m_frames;    // oldest first, at most kMaxQueuedFrames
    // Frames already drawn, kept for reuse: a fresh 3.6 MB allocation pays its page faults on
    // every frame, a reused one does not. Together with m_frames never more than four.
    std::vector<VideoFrame*> m_spare;
};
