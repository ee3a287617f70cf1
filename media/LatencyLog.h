// The client's latency log (`--latency-log FILE`), and the glass-to-glass samples of the
// statistics overlay: for every frame that shows a new video picture, it reads the frame stamp
// (FrameStamp.h) back from the drawn pixels (one small rectangle, read before the frame is
// presented: a window's back buffer is gone after that) and, once presented, writes one CSV line
// with the capture time and the times the client knows of that picture. When it is off nothing is read or written: the video view asks
// Enabled() once per uploaded frame.
//
// Columns (monotonic clock, microseconds; 0 when unknown or unreadable):
//   capture_us     the simulator's capture time from the stamp (0: no stamp readable, e.g. covered)
//   received_us    the compressed unit reached the decoder
//   decoded_us     the picture came out of the decoder
//   handed_us      the picture was handed to the video view
//   drawn_us       the picture was uploaded for drawing
//   presented_us   the frame showing it was presented
//   pad_seq        in a battle: this fighter's last pad sequence the picture shows (low 16 bits);
//                  -1 outside a battle or without a stamp
//   pad_sent_us    when that pad state was sent (0: not a battle, or not known)
//   frame_us       the cost of the engine frame that presented it (scheduler, actions, drawing,
//                  presenting), from the frame's start to the end of its present
// Lines starting with '#' are marks: "#NAME,TIME_US" (e.g. "#live_enter" when a live stream is
// asked for).
//
// Engine thread only, but for MarkAt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace latency {

// Opens (truncates) the file, writes the header and hooks the director's presented frames.
bool Start(const std::string& path, std::string* error);
// Unhooks and closes the file.
void Stop();
// Whether presented pictures are looked at: the log is on, or something watches (SetWatching).
bool Enabled();
// The statistics overlay wants glass-to-glass samples (StreamStats) while it is up.
void SetWatching(bool watching);

struct FrameTimes {
    int64_t receivedUs = 0, decodedUs = 0, handedUs = 0, drawnUs = 0;
};
// The video view uploaded a picture for the frame being drawn.
void NoteFrameDrawn(const FrameTimes& times);

// In a battle: which fighter this client is (0 P1, 1 P2) and when a pad state went out, by the low
// 16 bits of its sequence number (0 when unknown). Cleared when the battle ends.
void SetPadSource(int slot, std::function<int64_t(uint16_t)> sentTimeUs);
void ClearPadSource();

// Writes a mark line (engine thread); nothing when the log is off.
void Mark(const char* name);
// Any thread: a mark line for something that happened at atUs (the monotonic clock, as NowUs),
// written on the engine thread through the scheduler's queue, so it may follow lines of later
// times. name must outlive the log (a string literal). Nothing when the log is off.
void MarkAt(const char* name, int64_t atUs);

// Sound: while the log is open, the audio output's stand-in reports every stretch it plays
// (OpenSLES_Desktop.h), and the start of a sound after a quiet stretch (media::AudioOnset, e.g. a
// tone burst that goes with a flash in the picture) is written as the mark "#audio_played,TIME"
// at the time it is heard; the audio output marks "#audio_written,TIME" when such a start is
// handed to it. Their difference is the output's latency; audio_played against the picture's
// presentation is how far sound and picture are apart.
// Any thread: whether the audio output should look for sound starts (the log is open).
bool AudioMarksWanted();

// Lines written since Start.
long LinesWritten();

}  // namespace latency
