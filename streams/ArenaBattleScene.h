// Base scene of the arena battle screen: owns one interactive game session with the arena's game
// server (GsConnect), plays its audio and video, lowers the video bitrate when the library reports
// a bad network, turns the end-of-game messages into custom events and forwards the player's input.
//
// Events, posted to the engine thread with their value copied into the work item and dispatched
// there (user data: the value carried in the pointer, read with GetEventValue):
//   "arenabattlegamerejected"  message 1, the reason
//   "arenabattlekicked"        message 2 with reason 4
//   "arenabattlegameover"      message 2 with reason 2 or 9, the reason
//   "arenabattlenetworkbad"    statistics above 48 at offset 36: the lowered bitrate (kbit/s)
//   "arenabattlegamestart"     the first media of the scene (once per scene), no value
//
// Threads: StartGame, StopGame, the Send operations and destruction on the engine thread;
// OnPostMessage on the library's network thread; the sinks on its media threads.
//
// Teardown order (StopGame): gaming off, detach the sinks and decoders, stop the connection and
// delete it, stop and delete the audio output; the decoders go with the scene (SessionParts.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "2d/Scene.h"
#include "GameDescription.h"
#include "GsConnect.h"
#include "Notify.h"
#include "SessionParts.h"
#include "StreamSinks.h"

class CVideoView;

class CArenaBattleScene : public engine::Scene, public Ostrel::I_GsNotify, public streams::StreamSinks {
public:
    static constexpr int kStartTimeoutMs = 3000;
    static constexpr int kStopTimeoutMs = streams::kGameStopTimeoutMs;
    static constexpr int kStatisticIntervalMs = 3000;
    static constexpr uint32_t kBadNetworkQuality = 48;  // above it the network counts as bad

    static CArenaBattleScene* create();

    // Engine thread, once when the screen enters (again after StopGame for a new game). False for a
    // null view, a size below 1 (or above 16 bits), missing arena or account facts, a refused or
    // failed start, or when the audio output or a decoder cannot be made.
    bool StartGame(CVideoView* view, int width, int height);
    // Engine thread. Ends the game and releases the connection and the audio output.
    void StopGame();
    bool IsGaming() const { return m_gaming.load(); }
    CVideoView* GetVideoView() const { return m_view; }
    int GetBitrate() const { return m_bitrate.load(); }

    // Input (engine thread); nothing happens without a connection.
    void SendGamePadEvent(int controller_index, Ostrel::GsConnect::XINPUT_GAMEPAD pad);
    void SendKeyEvent(Ostrel::dev_kb::key_value key, Ostrel::dev_kb::action_v1 action);
    void SendMouseClickEvent(int x, int y, Ostrel::dev_mouse::code_v1 button, Ostrel::dev_mouse::action_v1 action);
    void SendMouseMoveEvent(int x, int y);
    void SendTextInputEvent(std::string text);

    // The value an event of this scene carries.
    static int GetEventValue(const void* userData) {
        return static_cast<int>(reinterpret_cast<intptr_t>(userData));
    }

    const char* getTypeName() const override { return "CArenaBattleScene"; }

    // I_GsNotify (network thread): messages 1, 2 and 11; a screen overriding it for message 12
    // calls this first.
    void OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override;
    void OnSendMessage(Ostrel::MSG_DATA_TYPE, const void*) override {}

    // Sinks (media threads).
    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override;
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override;
    // Frames are decoded straight into the view while they are shown.
    CVideoView* FrameView() override { return m_gaming ? m_view : nullptr; }

protected:
    CArenaBattleScene() = default;
    ~CArenaBattleScene() override;

    // Inputs from the arena record and the account (engine thread); false when the arena record,
    // the device id or the login token cannot be had.
    virtual bool ReadSessionInputs(streams::GameSessionInputs* in);
    // The stored decoder setting (0 automatic, 1 platform, 2 software).
    virtual int ReadDecoderSetting();

private:
    void AnnounceStartOnce();
    // Forgets the view and the size after a failed start; false.
    bool Forget();

    std::mutex m_lock;  // the session lock: StartGame and the teardown of the connection
    // The members below are written on the engine thread only, and only while the library cannot
    // call us with them (before Start, after the detach or Stop); the library threads read them.
    streams::SessionParts<Ostrel::GsConnect> m_parts;
    CVideoView* m_view = nullptr;  // not owned: the screen's node
    int m_width = 0, m_height = 0;

    std::atomic<bool> m_gaming{false};          // engine thread and network thread
    std::atomic<bool> m_startAnnounced{false};  // test-and-set by the media threads; never cleared
    std::atomic<int> m_bitrate{0};              // kbit/s; engine thread and network thread
};
