// The two sinks the system implements and attaches to a connection with ResetDevices: decoded
// audio goes to an I_AudioPlayer, decoded video to an I_VideoRender.
//
// Threading contract (both sinks, every connection kind):
// - Called on one of the library's threads (for RtmpConnect its reader thread; for GsConnect its
//   media thread), never on the caller's thread of Start/ResetDevices/Stop, one call at a time.
// - Never called once the ResetDevices(sink, 1) that detached it has returned, nor once the
//   connection's Stop has returned (until the next Start, if the sink is still attached).
// - The record and the data it points to are valid only during the call; copy what you keep.
// - A call holds up the stream: return quickly and never wait for the engine's main thread. What a
//   call back into the connection from inside does is said by the connection's header.
#pragma once

#include "OstrelTypes.h"

namespace Ostrel {

class I_AudioPlayer {
public:
    virtual ~I_AudioPlayer() = default;
    // Delivery pauses (the stream stalled); PlayAudio may follow again later.
    virtual void SuspendPlayAudio() = 0;
    // Delivery resumes after a pause.
    virtual void ResumePlayAudio() = 0;
    // One chunk of PCM in the format the audio decoder was made for.
    virtual void PlayAudio(Audio_DATA_OUT* out) = 0;
};

class I_VideoRender {
public:
    virtual ~I_VideoRender() = default;
    // Delivery pauses (the stream stalled); RenderVideo may follow again later.
    virtual void SuspendRenderVideo() = 0;
    // Delivery resumes after a pause.
    virtual void ResumeRenderVideo() = 0;
    // One whole frame of the size and format the video decoder was made for.
    virtual void RenderVideo(Video_DATA_OUT* out) = 0;
    // Optional: memory the decoder may write the next frame into (`format`, `width`, `height` as it
    // was made for; rows *stride bytes apart, at least width * 4), so that the frame is not copied
    // out of the decoder's own buffer; the RenderVideo that follows then points into it. Null (the
    // default): the decoder's own buffer. Called like RenderVideo; the memory stays the decoder's
    // until the next RenderVideo or AcquireVideoBuffer call on this sink.
    virtual uint8_t* AcquireVideoBuffer(int format, int width, int height, int* stride) {
        (void)format;
        (void)width;
        (void)height;
        (void)stride;
        return nullptr;
    }
};

}  // namespace Ostrel
