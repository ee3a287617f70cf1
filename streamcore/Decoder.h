// Decoder interfaces. A decoder is made by the caller, attached to a connection with
// ResetDevices(decoder, 0), fed by the connection with compressed units and deleted by the caller
// through its virtual destructor after it has been detached (or the connection stopped).
//
// Threading contract (both interfaces):
// - Not thread-safe: one thread at a time. A connection calls it only from its own media thread,
//   serialised with ResetDevices, so the owner may delete it once the detach has returned.
// - Decode delivers synchronously: every frame or chunk that the unit completes is handed to the
//   sink passed in, on the calling thread, before Decode returns; the decoder keeps no pointer to
//   the sink. A null sink decodes (keeping the reference state) and drops the output.
// - The output buffer is allocated once, not per unit: the record handed to the sink points into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MediaSink.h"

namespace Ostrel {

class I_AudioDecoder {
public:
    virtual ~I_AudioDecoder() = default;
    // False when construction failed (unsupported arguments, codec missing); every other call
    // then fails as well.
    virtual bool IsValid() const = 0;
    // Codec configuration (for AAC the AudioSpecificConfig). Replaces any earlier one and restarts
    // the decoder. Units in ADTS framing need none.
    virtual bool SetConfig(const uint8_t* config, size_t len) = 0;
    // One compressed unit (a raw AAC frame, or ADTS frames). ptsUs: microseconds, or INT64_MIN.
    // False when the unit was rejected or could not be decoded; the next unit may succeed.
    virtual bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_AudioPlayer* sink) = 0;
    // Drops buffered state, e.g. before the units of a new session.
    virtual void Flush() = 0;
};

class I_VideoDecoder {
public:
    virtual ~I_VideoDecoder() = default;
    // False when construction failed or this kind of decoder cannot work here; callers fall back to
    // another decoder.
    virtual bool IsValid() const = 0;
    // Codec configuration: for H.264 an avcC record (units are then length-prefixed NAL units) or
    // Annex-B SPS/PPS. Replaces any earlier one and restarts the decoder.
    virtual bool SetConfig(const uint8_t* config, size_t len) = 0;
    // One access unit (Annex-B, or length-prefixed after an avcC config). ptsUs: microseconds, or
    // INT64_MIN. False when the unit was rejected or broken (a caller of a lossy transport may then
    // ask its peer for a key frame); the next unit may succeed.
    virtual bool Decode(const uint8_t* data, size_t len, int64_t ptsUs, I_VideoRender* sink) = 0;
    // Drops buffered state, e.g. before the units of a new session.
    virtual void Flush() = 0;
};

}  // namespace Ostrel
