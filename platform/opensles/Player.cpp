/*
 * Builds players from a creation request, keeps their queue of application-owned PCM buffers and
 * turns it into output bytes. A player is created first and realised later; realising it allocates
 * the ring, opens the sink and enters it in the registry. From then on the sink pulls sound
 * through render, while application threads change the same state through the static interface
 * functions, which recover their Player from the interface pointer. m_mutex guards that shared
 * state and is released around the buffer callback, so the callback may use the queue.
 */
#include "Player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Engine.h"

namespace sles {

// The entries of these tables are positional: they must follow the field order of the interface
// structs, because applications call through them by position.
const SLPlayItf_ Player::kPlayTable = {&Player::SetPlayState, &Player::GetPlayState};
const SLAndroidSimpleBufferQueueItf_ Player::kQueueTable = {&Player::Enqueue, &Player::Clear,
                                                            &Player::GetQueueState,
                                                            &Player::RegisterCallback};
const SLVolumeItf_ Player::kVolumeTable = {&Player::SetVolumeLevel, &Player::GetVolumeLevel};
const SLEffectSendItf_ Player::kEffectSendTable = {&Player::IsEnabled};

namespace {

constexpr SLuint32 kMaxBuffers = 255;

// OpenSL gives rates in millihertz, so 44.1 kHz arrives as 44100000. A rate outside the list is
// refused.
bool knownRate(SLuint32 milliHertz) {
    static const SLuint32 rates[] = {SL_SAMPLINGRATE_8,  SL_SAMPLINGRATE_11_025, SL_SAMPLINGRATE_16,
                                     SL_SAMPLINGRATE_22_05, SL_SAMPLINGRATE_24, SL_SAMPLINGRATE_32,
                                     SL_SAMPLINGRATE_44_1,  SL_SAMPLINGRATE_48};
    return std::find(std::begin(rates), std::end(rates), milliHertz) != std::end(rates);
}

// Validates the source and sink of a new player and works out what it will produce.
SLresult checkSource(const SLDataSource* src, SLDesktopPcmFormat* format, SLuint32* numBuffers) {
    if (!src || !src->pLocator || !src->pFormat) return SL_RESULT_PARAMETER_INVALID;
    // The cast is provisional: locatorType leads each OpenSL locator struct, so it can be read
    // before the real type is known. The other fields are read after the check. The format below
    // is handled the same way.
    const auto* loc = static_cast<const SLDataLocator_AndroidSimpleBufferQueue*>(src->pLocator);
    if (loc->locatorType != SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE) return SL_RESULT_CONTENT_UNSUPPORTED;
    // The lower bound also keeps the ring arithmetic valid, which takes remainders by this count.
    if (loc->numBuffers < 1 || loc->numBuffers > kMaxBuffers) return SL_RESULT_PARAMETER_INVALID;
    const auto* pcm = static_cast<const SLDataFormat_PCM*>(src->pFormat);
    if (pcm->formatType != SL_DATAFORMAT_PCM) return SL_RESULT_CONTENT_UNSUPPORTED;
    if (pcm->numChannels < 1 || pcm->numChannels > 2) return SL_RESULT_CONTENT_UNSUPPORTED;
    if (pcm->bitsPerSample != SL_PCMSAMPLEFORMAT_FIXED_16 || pcm->containerSize != 16)
        return SL_RESULT_CONTENT_UNSUPPORTED;
    if (pcm->endianness != SL_BYTEORDER_LITTLEENDIAN) return SL_RESULT_CONTENT_UNSUPPORTED;
    if (!knownRate(pcm->samplesPerSec)) return SL_RESULT_CONTENT_UNSUPPORTED;
    const SLuint32 stereo = SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT;
    // A mask of 0 counts as unspecified and is accepted. Otherwise it must match the channel
    // count: front left plus front right for stereo, front centre for mono.
    if (pcm->channelMask != 0 &&
        pcm->channelMask != (pcm->numChannels == 2 ? stereo : SL_SPEAKER_FRONT_CENTER))
        return SL_RESULT_PARAMETER_INVALID;
    format->channels = pcm->numChannels;
    // Converts millihertz to hertz, for example 44100000 to 44100. With 16-bit samples a frame is
    // 2 bytes in mono and 4 in stereo.
    format->sampleRate = pcm->samplesPerSec / 1000;
    format->bitsPerSample = 16;
    format->frameSize = pcm->numChannels * 2;
    *numBuffers = loc->numBuffers;
    return SL_RESULT_SUCCESS;
}

SLresult checkSink(const SLDataSink* sink, Engine* engine) {
    if (!sink || !sink->pLocator) return SL_RESULT_PARAMETER_INVALID;
    const auto* loc = static_cast<const SLDataLocator_OutputMix*>(sink->pLocator);
    if (loc->locatorType != SL_DATALOCATOR_OUTPUTMIX) return SL_RESULT_CONTENT_UNSUPPORTED;
    // fromItf gives null for a foreign handle, and the kind is tested before the downcast to
    // OutputMix. The mix must already be realised and belong to the same engine as the player.
    Object* mix = Object::fromItf(loc->outputMix);
    if (!mix || mix->kind() != Kind::OutputMix || !mix->realized() ||
        static_cast<OutputMix*>(mix)->engine() != engine)
        return SL_RESULT_PARAMETER_INVALID;
    return SL_RESULT_SUCCESS;
}

}  // namespace

// Runs the checks in sequence and keeps the first error. Nothing is allocated and *pPlayer is left
// untouched until they have all passed.
SLresult Player::create(Engine* engine, SLObjectItf* pPlayer, SLDataSource* src, SLDataSink* sink,
                        SLuint32 numInterfaces, const SLInterfaceID* ids, const SLboolean* required) {
    SLDesktopPcmFormat format{};
    SLuint32 numBuffers = 0;
    SLresult r = checkSource(src, &format, &numBuffers);
    if (r == SL_RESULT_SUCCESS) r = checkSink(sink, engine);
    const SLInterfaceID supported[] = {SL_IID_PLAY, SL_IID_VOLUME, SL_IID_ANDROIDSIMPLEBUFFERQUEUE,
                                       SL_IID_EFFECTSEND};
    if (r == SL_RESULT_SUCCESS) r = checkInterfaces(numInterfaces, ids, required, supported, 4);
    if (r != SL_RESULT_SUCCESS) return r;
    // The queue and effect-send interfaces are available later only if they were requested here;
    // play and volume are available regardless.
    Player* p = new (std::nothrow)
        Player(engine, format, numBuffers,
               wasRequested(numInterfaces, ids, SL_IID_ANDROIDSIMPLEBUFFERQUEUE),
               wasRequested(numInterfaces, ids, SL_IID_EFFECTSEND));
    if (!p) return SL_RESULT_MEMORY_FAILURE;
    *pPlayer = p->self();
    return SL_RESULT_SUCCESS;
}

Player::Player(Engine* engine, const SLDesktopPcmFormat& format, SLuint32 numBuffers, bool hasQueue,
               bool hasEffectSend)
    : Object(Kind::Player),
      m_engine(engine),
      m_format(format),
      m_numBuffers(numBuffers),
      m_hasQueue(hasQueue),
      m_hasEffectSend(hasEffectSend),
      m_playSlot{&kPlayTable, this},
      m_queueSlot{&kQueueTable, this},
      m_volumeSlot{&kVolumeTable, this},
      m_effectSendSlot{&kEffectSendTable, this} {}

Player::~Player() {
    // Order: stop the sink (its thread is joined), then forget the player, then free it.
    if (realized()) {
        closeSink();
        // A manual player has no sink thread to join. For it, this call does the waiting: it
        // blocks on the registry lock until a pull in progress has finished.
        unregisterPlayer(this);
    }
}

// The ring must exist before openSink, because a sink may start rendering at once from its own
// thread. Registration comes last, so that slDesktopPull sees a player whose sink kind is settled.
// A missing audio device does not fail the call, as openSink falls back to another sink.
SLresult Player::onRealize() {
    try {
        m_ring.assign(m_numBuffers, Entry{nullptr, 0});
    } catch (const std::bad_alloc&) {
        return SL_RESULT_MEMORY_FAILURE;
    }
    openSink();
    registerPlayer(this);
    return SL_RESULT_SUCCESS;
}

SLresult Player::onGetInterface(SLInterfaceID iid, void* out) {
    if (iid == SL_IID_PLAY) {
        *static_cast<SLPlayItf*>(out) = interfaceOf<SLPlayItf>(m_playSlot);
    } else if (iid == SL_IID_VOLUME) {
        *static_cast<SLVolumeItf*>(out) = interfaceOf<SLVolumeItf>(m_volumeSlot);
    } else if (iid == SL_IID_ANDROIDSIMPLEBUFFERQUEUE && m_hasQueue) {
        *static_cast<SLAndroidSimpleBufferQueueItf*>(out) =
            interfaceOf<SLAndroidSimpleBufferQueueItf>(m_queueSlot);
    } else if (iid == SL_IID_EFFECTSEND && m_hasEffectSend) {
        *static_cast<SLEffectSendItf*>(out) = interfaceOf<SLEffectSendItf>(m_effectSendSlot);
    } else {
        return SL_RESULT_FEATURE_UNSUPPORTED;
    }
    return SL_RESULT_SUCCESS;
}

// The time is taken before rendering, so time spent in buffer callbacks does not shift it. With a
// 512-frame device buffer at 44100 Hz the added latency is 11609 microseconds.
void Player::render(uint8_t* dst, uint32_t len) {
    // The first frame of this stretch is heard once the sink has played what it holds already.
    const int64_t playedUs = nowUs() + m_sinkLatencyUs;
    renderQueued(dst, len);
    // Runs after m_mutex has been released and passes on the final bytes, with volume applied and
    // silence filled in.
    notifyPlayed(dst, len, m_format, playedUs);
}

void Player::renderQueued(uint8_t* dst, uint32_t len) {
    std::unique_lock<std::mutex> lock(m_mutex);
    uint32_t done = 0;
    while (done < len) {
        // Tested again on each pass, since a callback or another thread may pause or stop the
        // player midway. Silence written here is not counted in m_silentBytes; that counter covers
        // starvation while playing.
        if (m_playState != SL_PLAYSTATE_PLAYING) {
            std::memset(dst + done, 0, len - done);
            break;
        }
        if (m_count == 0) {
            std::memset(dst + done, 0, len - done);
            m_silentBytes += len - done;
            break;
        }
        const Entry& e = m_ring[m_head];
        // Takes what is left of the buffer or of dst, whichever is smaller. With len 2048 and
        // queued buffers of 1000 and 3000 bytes, the first pass copies 1000 and completes the
        // first buffer, and the second copies 1048 and leaves m_offset at 1048 for the next
        // render.
        const uint32_t n = std::min(len - done, e.size - m_offset);
        std::memcpy(dst + done, e.data + m_offset, n);
        done += n;
        m_offset += n;
        if (m_offset < e.size) continue;
        // The entry is retired before the callback runs, so even a full queue has a free slot for
        // the buffer the callback enqueues. Completion means the last byte was copied out, not
        // that it has been heard.
        m_head = (m_head + 1) % m_numBuffers;
        --m_count;
        m_offset = 0;
        ++m_completed;
        ++m_index;
        // Copied while locked, so the pair stays matched even if it is replaced once the lock is
        // released.
        const slAndroidSimpleBufferQueueCallback callback = m_callback;
        void* const context = m_context;
        if (callback) {
            // The callback enqueues the next buffer: it must not find the queue locked.
            lock.unlock();
            callback(interfaceOf<SLAndroidSimpleBufferQueueItf>(m_queueSlot), context);
            // The queue may have been refilled, cleared or stopped in the meantime, so the loop
            // starts again from the members. A buffer enqueued by the callback continues in the
            // same dst without a gap.
            lock.lock();
        }
    }
    if (m_level < 0) {
        // The level is in hundredths of a decibel, and 2000 of them are a factor of ten in
        // amplitude: level -2000 gives gain 0.1, turning a sample of 10000 into about 1000. The
        // gain never exceeds 1, so the result fits 16 bits. The level is read once, after the
        // copying, and applies to the whole stretch.
        const float gain = std::pow(10.0f, m_level / 2000.0f);
        auto* samples = reinterpret_cast<int16_t*>(dst);
        for (uint32_t i = 0; i < len / 2; ++i) samples[i] = static_cast<int16_t>(samples[i] * gain);
    }
}

// One lock covers the whole copy, so the counters agree with each other. After a stop or Clear,
// enqueued minus completed can exceed queued, because dropped buffers are not counted as
// completed.
void Player::info(SLDesktopPlayerInfo* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    out->format = m_format;
    out->sink = m_sinkKind;
    out->playState = m_playState;
    out->queued = m_count;
    out->enqueued = m_enqueued;
    out->completed = m_completed;
    out->silentBytes = m_silentBytes;
}

SLresult Player::SetPlayState(SLPlayItf self, SLuint32 state) {
    if (!self) return SL_RESULT_PARAMETER_INVALID;
    // The range test relies on stopped, paused and playing being consecutive values.
    if (state < SL_PLAYSTATE_STOPPED || state > SL_PLAYSTATE_PLAYING) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    p->m_playState = state;
    // Stopping drops the queued buffers without calling back for them. Pausing keeps the queue and
    // the offset, so playback resumes in mid-buffer.
    if (state == SL_PLAYSTATE_STOPPED) {
        p->m_head = p->m_count = p->m_offset = 0;
    }
    return SL_RESULT_SUCCESS;
}

SLresult Player::GetPlayState(SLPlayItf self, SLuint32* pState) {
    if (!self || !pState) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    *pState = p->m_playState;
    return SL_RESULT_SUCCESS;
}

// Stores the pointer, not a copy: the application must keep the bytes valid and unchanged until
// the buffer completes or is dropped. A full queue refuses the buffer and stays as it was.
SLresult Player::Enqueue(SLAndroidSimpleBufferQueueItf self, const void* pBuffer, SLuint32 size) {
    if (!self || !pBuffer || size == 0) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    if (p->m_count == p->m_numBuffers) return SL_RESULT_BUFFER_INSUFFICIENT;
    // The first free slot lies m_count places after the oldest entry, wrapping at the end: with 4
    // slots, head 3 and count 2, it is slot 1.
    p->m_ring[(p->m_head + p->m_count) % p->m_numBuffers] = Entry{static_cast<const uint8_t*>(pBuffer), size};
    ++p->m_count;
    ++p->m_enqueued;
    return SL_RESULT_SUCCESS;
}

SLresult Player::Clear(SLAndroidSimpleBufferQueueItf self) {
    if (!self) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    // Unlike a stop, this also resets m_index, and it leaves the play state alone. Copying happens
    // under the same lock, so once this returns the sink no longer reads the dropped buffers.
    p->m_head = p->m_count = p->m_offset = p->m_index = 0;
    return SL_RESULT_SUCCESS;
}

SLresult Player::GetQueueState(SLAndroidSimpleBufferQueueItf self,
                               SLAndroidSimpleBufferQueueState* pState) {
    if (!self || !pState) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    // The count includes a partly played buffer; the index is the number of buffers completed
    // since the last Clear.
    pState->count = p->m_count;
    pState->index = p->m_index;
    return SL_RESULT_SUCCESS;
}

SLresult Player::RegisterCallback(SLAndroidSimpleBufferQueueItf self,
                                  slAndroidSimpleBufferQueueCallback callback, void* pContext) {
    if (!self) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    // As on the device, the callback may only change while the player is not playing.
    if (p->m_playState == SL_PLAYSTATE_PLAYING) return SL_RESULT_PRECONDITIONS_VIOLATED;
    // A null callback is accepted: buffers then complete without notice.
    p->m_callback = callback;
    p->m_context = pContext;
    return SL_RESULT_SUCCESS;
}

SLresult Player::SetVolumeLevel(SLVolumeItf self, SLmillibel level) {
    // Accepts attenuation only, from 0 down to -9600. At the lowest level the gain is about
    // 0.000016, so even a full-scale sample truncates to 0.
    if (!self || level > 0 || level < -9600) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    p->m_level = level;
    return SL_RESULT_SUCCESS;
}

SLresult Player::GetVolumeLevel(SLVolumeItf self, SLmillibel* pLevel) {
    if (!self || !pLevel) return SL_RESULT_PARAMETER_INVALID;
    Player* p = ownerOf<Player>(self);
    std::lock_guard<std::mutex> lock(p->m_mutex);
    *pLevel = p->m_level;
    return SL_RESULT_SUCCESS;
}

// Reports any effect as disabled, as the output mix has none. pAuxEffect is merely checked for
// null.
SLresult Player::IsEnabled(SLEffectSendItf self, const void* pAuxEffect, SLboolean* pEnable) {
    if (!self || !pAuxEffect || !pEnable) return SL_RESULT_PARAMETER_INVALID;
    *pEnable = SL_BOOLEAN_FALSE;
    return SL_RESULT_SUCCESS;
}

}  // namespace sles
