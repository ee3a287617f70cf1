/*
 * Keeps three time-stamped queues (received pictures, shown pictures, loss reports) and turns them
 * into one summary on request. The On... calls append and cap their queue; Summarise first drops
 * entries older than the window, then computes all figures from what is left. Entries are expected
 * in time order, since trimming and the rate spans both take the front as the oldest.
 */
#include "StreamStats.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {
// A window holds at most this many entries of a kind (a 240 fps stream for 5 s), whatever comes.
constexpr size_t kMaxEntries = 1200;

// Drops the oldest entries first. At 300 fps the cap leaves 4 s of pictures, and the rate still
// comes out as 1200 / 4 = 300 because it is divided by the span really covered.
template <typename T>
void Bound(std::deque<T>& d) {
    while (d.size() > kMaxEntries) d.pop_front();
}
}  // namespace

// For 10, 20, 30, 40 the 50th percentile has rank ceil(2.0) = 2, giving 20, and the 95th has rank
// ceil(3.8) = 4, giving 40. The values are taken by copy because they get sorted.
double Percentile(std::deque<int64_t> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const size_t i = static_cast<size_t>(std::max(1.0, rank)) - 1;
    return static_cast<double>(values[std::min(i, values.size() - 1)]);
}

StreamStats& StreamStats::Get() {
    static StreamStats stats;
    return stats;
}

void StreamStats::Reset(const std::string& transport) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_transport = transport;
    m_received.clear();
    m_shown.clear();
    m_loss.clear();
}

void StreamStats::OnPictureReceived(int64_t nowUs, unsigned unitBytes, int64_t receivedUs, int64_t decodedUs,
                                    bool dropped) {
    std::lock_guard<std::mutex> lock(m_mu);
    // An unknown time, or a decode time before the arrival, is stored as -1 and left out of the
    // percentiles; equal times count as a valid 0.
    const int64_t decode = receivedUs > 0 && decodedUs >= receivedUs ? decodedUs - receivedUs : -1;
    m_received.push_back({nowUs, unitBytes, decode, dropped});
    Bound(m_received);
}

void StreamStats::OnPictureShown(int64_t nowUs, int64_t glassUs) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_shown.push_back({nowUs, glassUs});
    Bound(m_shown);
}

void StreamStats::OnTransportReport(int64_t nowUs, uint32_t datagrams, uint32_t lost, bool udp) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_transport = udp ? "UDP" : "TCP";
    // TCP reports add no loss entry, so the loss returns to -1 once earlier UDP reports have left
    // the window.
    if (!udp) return;
    m_loss.push_back({nowUs, datagrams, lost});
    Bound(m_loss);
}

// The caller holds m_mu. An entry exactly kWindowUs old is kept.
void StreamStats::Trim(int64_t nowUs) {
    const int64_t from = nowUs - kWindowUs;
    while (!m_received.empty() && m_received.front().atUs < from) m_received.pop_front();
    while (!m_shown.empty() && m_shown.front().atUs < from) m_shown.pop_front();
    while (!m_loss.empty() && m_loss.front().atUs < from) m_loss.pop_front();
}

StreamStats::Summary StreamStats::Summarise(int64_t nowUs) {
    std::lock_guard<std::mutex> lock(m_mu);
    Trim(nowUs);
    Summary s;
    s.transport = m_transport;
    const double seconds = kWindowUs / 1e6;
    std::deque<int64_t> decode, glass;
    uint64_t bytes = 0;
    long received = 0;
    for (const Received& r : m_received) {
        // Counted before the dropped check: a dropped picture still used bitrate, but it adds
        // nothing to the received rate or the decode times.
        bytes += r.bytes;
        if (r.dropped) {
            ++s.dropped;
            continue;
        }
        ++received;
        if (r.decodeUs >= 0) decode.push_back(r.decodeUs);
    }
    for (const Shown& sh : m_shown)
        if (sh.glassUs >= 0) glass.push_back(sh.glassUs);
    // Rates over the part of the window that has samples, so that a stream that just began reads
    // right at once instead of climbing for five seconds.
    auto span = [&](int64_t firstUs) { return std::max(1.0 / 30, std::min(seconds, (nowUs - firstUs) / 1e6)); };
    // The span never falls below 1/30 s, so a single picture received just now reads as 30 fps
    // instead of dividing by zero.
    if (!m_received.empty()) {
        const double t = span(m_received.front().atUs);
        s.receivedFps = received / t;
        s.kbps = bytes * 8.0 / 1000.0 / t;
    }
    if (!m_shown.empty()) s.shownFps = static_cast<double>(m_shown.size()) / span(m_shown.front().atUs);
    // The empty case is handled here because dividing Percentile's own -1 by 1000 would lose the
    // "no sample" mark.
    s.decodeP50Ms = decode.empty() ? -1 : Percentile(decode, 50) / 1000.0;
    s.decodeP95Ms = decode.empty() ? -1 : Percentile(decode, 95) / 1000.0;
    s.glassSamples = static_cast<long>(glass.size());
    s.glassP50Ms = glass.empty() ? -1 : Percentile(glass, 50) / 1000.0;
    s.glassP95Ms = glass.empty() ? -1 : Percentile(glass, 95) / 1000.0;
    uint64_t dg = 0, lost = 0;
    for (const Loss& l : m_loss) {
        dg += l.datagrams;
        lost += l.lost;
    }
    // The share is of all datagrams sent as far as known: 950 received and 50 lost give 5 %. With
    // no datagrams counted it stays -1.
    if (dg + lost > 0) s.lossPct = 100.0 * static_cast<double>(lost) / static_cast<double>(dg + lost);
    return s;
}

}  // namespace media
