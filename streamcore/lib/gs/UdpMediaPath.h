// The UDP half of a game-stream session (docs/protocols/gs.md, "UDP datagrams"): the socket to the
// server's media port, the hello datagrams until the server says the path is ready, the media
// fragments reassembled into frames, the datagram counts, and the game-pad states repeated after
// each change. One per session; everything runs on the connection's network thread.
#pragma once

#include <asio.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "gs/GsCodec.h"
#include "gs/Reassembler.h"

namespace Ostrel::gs {

class UdpMediaPath {
public:
    // A whole frame, in frame-id order per kind (nowUs: when its last fragment came).
    using FrameHandler = std::function<void(bool video, CompleteFrame& frame, uint64_t nowUs)>;
    // Video fragments were given up (incomplete or expired frames): the picture needs a key frame.
    using LossHandler = std::function<void()>;

    UdpMediaPath(asio::io_context& io, FrameHandler onFrame, LossHandler onVideoLoss);
    UdpMediaPath(const UdpMediaPath&) = delete;
    UdpMediaPath& operator=(const UdpMediaPath&) = delete;

    // Connects to the server's media port, starts receiving and sends the first hello. False when
    // the socket cannot be set up.
    bool Open(const asio::ip::udp::endpoint& server, uint64_t token);
    void Close();
    // The server has seen our hello (UDP_READY over TCP): false when it already had.
    bool MarkReady();
    bool Ready() const { return ready_; }

    // Every tick: hellos until ready, expiry of frames in progress, repeats of recent pad states.
    void Tick(uint64_t nowUs);
    // Sends a pad state now and keeps repeating it for a while (a lost datagram is repaired).
    void SendPad(const Pad& pad, uint64_t nowUs);

    // Media datagrams received and lost (gaps in their sequence) since the last call.
    struct Counts {
        uint32_t datagrams = 0;
        uint32_t lost = 0;
    };
    Counts TakeCounts();

private:
    void Receive();
    void Drain();
    void OnDatagram(const uint8_t* p, size_t n);
    void Send(const std::vector<uint8_t>& d);

    asio::ip::udp::socket socket_;
    FrameHandler onFrame_;
    LossHandler onVideoLoss_;
    uint64_t token_ = 0;
    bool ready_ = false;
    uint64_t lastHelloUs_ = 0;
    std::array<uint8_t, 2048> buf_{};
    std::array<std::array<uint8_t, 2048>, 32> batch_{};
    asio::ip::udp::endpoint from_;
    Reassembler video_, audio_;
    bool haveSeq_ = false;
    uint32_t nextSeq_ = 0;
    Counts counts_;
    struct PadSlot {
        Pad pad;
        uint64_t changedUs = 0, sentUs = 0;
    };
    std::vector<PadSlot> pads_;
};

}  // namespace Ostrel::gs
