// What the statistics overlay shows of the stream being watched or played, gathered as it happens:
// pictures received and shown, dropped, compressed bytes, decode times, the transport and its loss,
// and glass-to-glass times where the pictures carry a frame stamp. Each figure is over the last
// few seconds (a window of kWindowUs); the times are percentiles, not averages.
//
// Threads: the decoder's thread reports received and dropped pictures, the network thread the
// transport's statistics, the engine thread shown pictures and glass-to-glass; one mutex guards
// everything, held only to append or to summarise. Every call takes its time explicitly (the
// machine's monotonic clock in µs), so that a test can replay a known sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace media {

class StreamStats {
public:
    static constexpr int64_t kWindowUs = 5000000;

    // The process's one instance (the overlay reads it; the view and the stream bases feed it).
    static StreamStats& Get();

    // A new stream: forget what was gathered. `transport`: "RTMP", "TCP" or "UDP".
    void Reset(const std::string& transport);
    // A decoded picture reached the view (queued, or dropped when `dropped`), with its compressed
    // size and the times it reached and left the decoder (0 when unknown).
    void OnPictureReceived(int64_t nowUs, unsigned unitBytes, int64_t receivedUs, int64_t decodedUs, bool dropped);
    // A picture was presented; `glassUs` its capture-to-presented time (< 0: no stamp).
    void OnPictureShown(int64_t nowUs, int64_t glassUs);
    // The game connection's report: datagrams received and lost in its period (UDP), and the
    // transport it runs on.
    void OnTransportReport(int64_t nowUs, uint32_t datagrams, uint32_t lost, bool udp);

    struct Summary {
        std::string transport;      // empty: nothing watched yet
        double shownFps = 0, receivedFps = 0;
        long dropped = 0;           // in the window
        double kbps = 0;            // compressed video received
        double decodeP50Ms = -1, decodeP95Ms = -1;   // -1: no sample
        double lossPct = -1;        // -1: not known (TCP, RTMP)
        double glassP50Ms = -1, glassP95Ms = -1;     // -1: no stamped picture shown
        long glassSamples = 0;
    };
    Summary Summarise(int64_t nowUs);

private:
    struct Received {
        int64_t atUs;
        unsigned bytes;
        int64_t decodeUs;  // -1: unknown
        bool dropped;
    };
    struct Shown {
        int64_t atUs;
        int64_t glassUs;
    };
    struct Loss {
        int64_t atUs;
        uint32_t datagrams, lost;
    };
    void Trim(int64_t nowUs);

    std::mutex m_mu;  // guards every member below
    std::string m_transport;
    std::deque<Received> m_received;
    std::deque<Shown> m_shown;
    std::deque<Loss> m_loss;
};

// The p-th percentile (0..100) of the values, by nearest rank; -1 for none.
double Percentile(std::deque<int64_t> values, double p);

}  // namespace media
