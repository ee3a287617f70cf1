// The scene node a decoded video stream is shown on: a sprite showing one of a few 1280x720 streaming
// textures (slots). The decoder thread offers frames (RenderFrame, never waiting for a draw): each
// is written straight into a free slot's locked texture memory (B G R A, the texture's own order, is
// a plain copy; R G B A is converted on the way), so the picture is copied once between the decoder
// and the screen. Each draw on the engine thread unlocks the oldest written slot and shows it; the
// slot shown before is locked again for a later frame. A queued frame marks the director dirty
// (through the main thread's queue), so the frame after it is drawn even on an otherwise idle
// screen; each upload marks again, so frames still waiting are drawn next. When the display falls
// behind, frames are dropped at the producer instead of piling up. A decoded picture (opaque) is
// drawn as a plain copy.
//
// In a window (GLView::takesPlanarTextures) the view takes frames as I420 planes instead: the slots
// are plain buffers of 1.5 bytes a pixel, and each draw uploads the oldest into the one planar
// texture shown (a GPU converts it while drawing, SDL's software renderer on that upload). That is
// 1.4 MB a slot instead of a 3.7 MB buffer plus a 3.7 MB texture. Packed frames offered then are converted to planes (BT.601), losing alpha.
// Until the first picture arrives nothing is drawn. The slots' memory belongs to the GLView's renderer: frames must stop (the
// sinks detached, as the stream scenes do when they exit) before that view ends.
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
    static constexpr size_t kMaxQueuedFrames = 4;  // bounds frame memory: four slots besides the one shown
    static constexpr int kRGBA8888 = 2;            // the engine's pixel-format values
    static constexpr int kBGRA8888 = 1;
    static constexpr int kI420 = 5;  // planes, as Ostrel::OUT_VIDEO_I420
    static constexpr unsigned kPlanarBytes = kWidth * kHeight * 3 / 2;

    // Takes planes in a window (GLView::takesPlanarTextures), B G R A off screen.
    static CVideoView* create();
    // Takes planes whatever the renderer (on the software renderer, SDL converts them when drawn).
    static CVideoView* createWithPlanes();
    bool init() override;

    // Decoder thread. Writes the frame into a free slot and queues it; false (frame dropped) when the
    // view is closing, when the drawing side holds the queue, when four frames wait already, or when
    // the frame does not fit the texture (length above width*height*4, or larger than 1280x720).
    // What the frame does not cover (a short length, a smaller size) is transparent.
    // pixel_format: kBGRA8888 for B G R A rows; any other value means R G B A (kRGBA8888).
    bool RenderFrame(int pixel_format, const unsigned char* data, unsigned length, unsigned width,
                     unsigned height);
    // Stops accepting frames and frees the queued ones; the destructor begins with it. After
    // Close, the picture shown stays as it is. Engine thread (textures are freed).
    void Close();

    // Engine thread: shows the oldest queued frame, if any, then draws the sprite.
    void draw(engine::Renderer* renderer, const engine::AffineTransform& toWorld, uint32_t flags) override;
    const char* getTypeName() const override { return "CVideoView"; }

    // Sink of a streaming connection (its video thread): whole packed RGBA8888 or BGRA8888 frames are
    // queued as RenderFrame queues them, known opaque as the decoder's output formats promise.
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override;
    // A free slot's memory for the decoder to convert the next frame into (B G R A, 1280x720 only),
    // so that the frame reaches the screen without a copy; null when the view is closing, the drawing
    // side holds the queue or four frames wait already.
    uint8_t* AcquireVideoBuffer(int format, int width, int height, int* stride) override;

    size_t GetQueuedFrameCount();
    // Frames are taken as I420 planes (see above).
    bool TakesPlanes() const { return m_planes; }
    // The decoder output this view takes without converting: Ostrel::OUT_VIDEO_I420 or OUT_VIDEO_BGRA8888.
    int PreferredVideoFormat() const;

protected:
    CVideoView() = default;
    ~CVideoView() override;
    // Makes the frame's written texture drawable (unlocks it); called by draw with the queue lock held.
    virtual bool UploadFrame(const VideoFrame& frame);

private:
    static constexpr size_t kMaxSlots = kMaxQueuedFrames + 1;
    // A slot with a streaming texture, locked (data set) when `locked`; null when SDL fails.
    static VideoFrame* MakeSlot(bool locked);
    static VideoFrame* MakePlanarSlot();
    static void FreeSlot(VideoFrame* frame);
    // Planes: the picture written into the slot's buffer as I420.
    static void WritePlanes(VideoFrame* frame, int format, const unsigned char* data, unsigned length, unsigned width,
                            unsigned height, int stride);
    void DrawPlanes();
    // Writes the picture into the slot's locked memory; sets its opacity.
    static void WritePicture(VideoFrame* frame, int format, bool opaque, const unsigned char* data, unsigned length,
                             unsigned width, unsigned height);
    // The sprite shows the slot's texture, keeping its rectangle and size.
    void Show(VideoFrame* frame);
    // Puts a written slot in the queue and asks for a frame; false (the slot back among the free
    // ones) when the view is closing.
    bool Queue(VideoFrame* frame);
    // RenderFrame with the decoder's times (0 when unknown).
    bool Offer(int format, bool opaque, const unsigned char* data, unsigned length, unsigned width, unsigned height,
               long long receivedUs, long long decodedUs);

    std::atomic<bool> m_closing{false};  // set once, by Close; read by the producer without the lock
    // Guards m_frames and m_free. Held by either side only to move slots between them (and by draw
    // while it unlocks a texture); the producer gives up when it cannot take it at once to find a
    // slot, and waits for it only to queue the slot it has written.
    std::mutex m_queueLock;
    std::deque<VideoFrame*> m_frames;  // written, oldest first, at most kMaxQueuedFrames
    std::vector<VideoFrame*> m_free;   // locked, waiting for a picture
    VideoFrame* m_shown = nullptr;     // engine thread only: unlocked, the sprite's texture (packed)
    bool m_planes = false;             // set by init, before any producer
    bool m_forcePlanes = false;
    engine::Texture2D* m_planeTexture = nullptr;  // planes: the texture shown (engine thread)
    bool m_hasPicture = false;         // planes: a picture was uploaded (engine thread)
    // The slot lent to the decoder by AcquireVideoBuffer: the producer's thread's alone until it
    // comes back with RenderVideo (Close leaves it; the destructor frees it).
    VideoFrame* m_lent = nullptr;
};
