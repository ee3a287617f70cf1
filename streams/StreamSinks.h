// The media sinks both stream bases are: the library's suspend and resume calls do nothing, PCM
// goes to the audio output as it comes, and a frame reaches the view only in the view's own format
// (1280 x 720, whole, in either byte order or as the planes the view takes). Library media threads.
#pragma once
#include "AudioPlayer.h"
#include "MediaSink.h"
#include "VideoView.h"

namespace streams {

class StreamSinks : public Ostrel::I_AudioPlayer, public Ostrel::I_VideoRender {
public:
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    // The view's own memory for the next frame, when the scene shows frames now (FrameView).
    uint8_t* AcquireVideoBuffer(int format, int width, int height, int* stride) override {
        CVideoView* view = FrameView();
        return view ? view->AcquireVideoBuffer(format, width, height, stride) : nullptr;
    }

protected:
    // The view frames go to, or null when frames are not shown now; on the media thread.
    virtual CVideoView* FrameView() { return nullptr; }
    static void PlayPcm(CAudioPlayer* audio, const Ostrel::Audio_DATA_OUT* out) {
        if (audio && out && out->data) audio->Play(out->data, static_cast<int>(out->length));
    }
    static void ShowFrame(CVideoView* view, const Ostrel::Video_DATA_OUT* out) {
        if (!view || !out || !out->data || out->width != CVideoView::kWidth || out->height != CVideoView::kHeight)
            return;
        const unsigned whole = out->format == Ostrel::OUT_VIDEO_I420 ? CVideoView::kPlanarBytes : CVideoView::kFrameBytes;
        if (out->length < whole) return;
        // Through the view's sink, so that the decoder's times and unit size go along with it.
        Ostrel::Video_DATA_OUT frame = *out;
        frame.length = whole;
        view->RenderVideo(&frame);
    }
};

}  // namespace streams
