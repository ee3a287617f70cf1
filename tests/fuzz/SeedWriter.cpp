// Writes the seed corpora of the protocol and model targets into tests/fuzz/corpus/NAME/, made
// with the codecs' own encoders so that the seeds are well-formed sessions to mutate from.
// Usage: seed_writer CORPUS_DIR (run by hand after a format change; the output is committed).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "als/AlsCodec.h"
#include "gs/GsCodec.h"

namespace {

using namespace Ostrel;
using Bytes = std::vector<uint8_t>;

// Set by main before the first seed function runs; Write puts it in front of each path.
std::string g_root;

// Makes only the last directory level, so CORPUS_DIR itself must exist. The result of mkdir is
// ignored because the folder is usually there already, from an earlier seed or run; a real failure
// shows up when the file cannot be opened. An existing seed of the same name is overwritten.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string dir = g_root + "/" + target;
    mkdir(dir.c_str(), 0755);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    // The write is tried only if the file opened. Either failure is printed with the seed's name,
    // and the run goes on with the next seed.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::perror(name.c_str());
    if (f) std::fclose(f);
}

// The two vectors must be different objects: inserting a vector's own range into itself is
// undefined.
void Append(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Mixes the forms a reader has to cope with: numbers as numbers and as strings (gs_port 7000 but
// bitrate "3000"), a queue entry whose account_id is null, and a second player with most fields
// left out. The adjacent literals join into one JSON text, so each piece must end where the next
// goes on.
const char kArenaJson[] =
    R"({"arena":{"arena":{"status":2,"fluent_live_url":"rtmp://h/live/f","live_url":"rtmp://h/live/a",)"
    R"("hd_live_url":"rtmp://h/live/hd","gs_ip":"127.0.0.9","bitrate":"3000","game_id":1,"gs_port":7000},)"
    R"("queue":[{"account_id":5,"account_name":"q","avatar":"http://a/q.png"},{"account_id":null}],)"
    R"("battle":{"id":77,"phase":0,"player":[{"status":1,"account_id":42,"account_name":"me",)"
    R"("avatar":"http://a/me.png","rank":"5","total_wins":17,"support":3,"cur_combo_num":"2"},)"
    R"({"status":1,"account_id":9,"account_name":"p2"}]}}})";

// Fills in the result, the text, the support and the comments whatever the type is, so the same
// helper serves all the types that the callers loop over. The text goes into both result.text and
// text.
Bytes Notification(uint16_t type, const std::string& text) {
    als::Notification m;
    m.type = type;
    m.result.code = 4;
    m.result.text = text;
    m.text = text;
    m.support = {1, "fan", 12};
    m.comments = {{0, 3, 0xff8800, "nice"}, {1, 0, 0xffffff, "go"}};
    Bytes frame;
    als::EncodeNotification(m, &frame);
    return frame;
}

void AlsSeeds() {
    als::Hello h;
    h.userId = 42;
    h.nickname = "me";
    h.deviceId = "dev";
    h.loginToken = "token";
    h.clientVersion = 10203;
    Bytes client = als::EncodeHello(h);
    // The server seed's pong below carries this same number, so the two seeds fit together as one
    // conversation.
    Append(&client, als::EncodePing(als::kPing, 123456789));
    Append(&client, als::EncodeSwitchArena(1, 7));
    Append(&client, als::EncodeEmpty(als::kJoinQueue));
    Append(&client, als::EncodeInt(als::kSupport, 1));
    Append(&client, als::EncodeComment({3, 1, "hello"}));
    Append(&client, als::EncodeEmpty(als::kLeaveQueue));
    Append(&client, als::EncodeEmpty(als::kQuitArena));
    Append(&client, als::EncodeEmpty(als::kBye));
    Write("als", "client_session", client);

    Bytes server = als::EncodeHelloAck({1, als::kHelloAccepted, "welcome"});
    Append(&server, als::EncodePing(als::kPong, 123456789));
    Append(&server, als::EncodeSwitchArenaAck({1, {0, "ok"}}));
    // Types 1 and 9 get the arena JSON and the other ten the plain word "text". The condition
    // groups as (t == 1 || t == 9), so t = 9 picks kArenaJson and t = 2 picks "text".
    for (uint16_t t = 1; t <= 12; ++t) Append(&server, Notification(t, t == 1 || t == 9 ? kArenaJson : "text"));
    Append(&server, als::EncodeInt(als::kServerBye, 2));
    Write("als", "server_session", server);
    Write("als", "refused", als::EncodeHelloAck({2, als::kHelloBadVersion, "speak 2"}));
}

void GsSeeds() {
    gs::Hello h;
    // Goes with the server seed below, which answers with a UDP port (7001) and then kUdpReady.
    h.udp = true;
    h.battleId = 77;
    h.userId = 42;
    h.gameId = 1;
    h.deviceId = "dev";
    h.loginToken = "token";
    h.nickname = "me";
    h.width = 1280;
    h.height = 720;
    h.bitrate = 3000;
    h.fps = 30;
    h.gameArgs = "-x";
    h.clientTag = "tag";
    Bytes client = gs::EncodeHello(h);
    Append(&client, gs::EncodeU64(gs::kPing, 99));
    Append(&client, gs::EncodeAvc(true, true, false));
    Append(&client, gs::EncodeInts(gs::kSetBitrate, {2500}));
    Append(&client, gs::EncodeInts(gs::kKeyframeRequest, {41}));
    gs::Pad pad;
    pad.seq = 5;
    pad.pad.wButtons = 0x1001;
    pad.pad.sThumbLX = -300;
    Append(&client, gs::EncodePadFrame(pad));
    Append(&client, gs::EncodeInts(gs::kKey, {65, 0}));
    Append(&client, gs::EncodeInts(gs::kMouseClick, {10, 20, 0, 1}));
    Append(&client, gs::EncodeInts(gs::kMouseMove, {11, 21}));
    Append(&client, gs::EncodeText("gg"));
    Append(&client, gs::EncodeEmpty(gs::kBye));
    Write("gs", "client_session", client);

    Bytes server = gs::EncodeHelloAck({1, gs::kAccepted, 0, 0x0102030405060708ull, 7001});
    Append(&server, gs::EncodeEmpty(gs::kUdpReady));
    Append(&server, gs::EncodeU64(gs::kPong, 99));
    Append(&server, gs::EncodeInts(gs::kCountdown, {1, 10, 3}));
    const uint8_t unit[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0, 0, 0, 1, 0x65, 0x88};
    gs::MediaUnit u;
    u.frameId = 1;
    u.key = true;
    u.captureUs = 5000;
    // u holds only a pointer to the bytes, so unit has to live until the last EncodeMedia call
    // that uses u, which is in the TCP seed further down.
    u.data = unit;
    u.len = sizeof unit;
    Append(&server, gs::EncodeMedia(gs::kVideo, u));
    // Only the id and the key flag change; the capture time and the data carry over from the video
    // unit, so the audio frame has the same 14 bytes.
    u.frameId = 2;
    u.key = false;
    Append(&server, gs::EncodeMedia(gs::kAudio, u));
    Append(&server, gs::EncodeInts(gs::kEnded, {2}));
    Write("gs", "server_session", server);
    Write("gs", "rejected", gs::EncodeInts(gs::kRejected, {1}));

    // What a server sends a TCP-mode client: no UDP port, no UDP_READY.
    Bytes tcp = gs::EncodeHelloAck({1, gs::kAccepted, 0, 0x0102030405060708ull, 0});
    Append(&tcp, gs::EncodeU64(gs::kPong, 99));
    Append(&tcp, gs::EncodeInts(gs::kCountdown, {1, 10, 3}));
    // u was left as frame 2 without the key flag by the session above, so both are set back before
    // this stream starts.
    u.frameId = 1;
    u.key = true;
    Append(&tcp, gs::EncodeMedia(gs::kVideo, u));
    Append(&tcp, gs::EncodeMedia(gs::kAudio, u));
    Append(&tcp, gs::EncodeInts(gs::kCountdown, {0, 0, 3}));
    Write("gs_session", "tcp_session", tcp);
    // Adds to the stream that was just written, so this seed is tcp_session plus one closing
    // frame. Moving this line above that Write would put the ending into both files.
    Append(&tcp, gs::EncodeInts(gs::kEnded, {9}));
    Write("gs_session", "tcp_session_ended", tcp);
    // The hello is accepted first and the rejection follows as a frame of its own, so the seed
    // reaches a refusal that comes after a successful handshake.
    Write("gs_session", "rejected",
          [] { Bytes r = gs::EncodeHelloAck({1, gs::kAccepted, 0, 1, 0}); Append(&r, gs::EncodeInts(gs::kRejected, {3})); return r; }());
}

// Datagram records: u8 milliseconds, u16 length, datagram.
void Record(Bytes* out, uint8_t ms, const Bytes& d) {
    // The length goes high byte first, so 1401 (0x0579) becomes 05 79. It has 16 bits: a datagram
    // of 65536 bytes or more would be stored with a wrong length, and the records after it would
    // be misread.
    out->push_back(ms);
    out->push_back(uint8_t(d.size() >> 8));
    out->push_back(uint8_t(d.size()));
    Append(out, d);
}

void DatagramSeeds() {
    const uint64_t token = 0x0102030405060708ull;
    uint32_t seq = 0;
    Bytes in;
    std::vector<Bytes> frags;
    Bytes frame(3000);
    // The product is cut to a byte, so it wraps: index 36 gives 252 and index 37 gives 259 - 256 =
    // 3. Neighbouring bytes differ, and the pattern repeats after 256 bytes.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
    // Collects the datagrams in the order they are made, so that they can be recorded below in
    // another order. seq is passed by pointer to each call and is not reset between the frames or
    // before the audio.
    auto emit = [&](Bytes d) { frags.push_back(std::move(d)); };
    // Only frame 1 is a key frame. The fixed indexes below count on three datagrams for each
    // 3000-byte frame: 0 to 2 are frame 1, 3 to 5 frame 2, 6 to 8 frame 3, and 9 is the audio. A
    // change of the fragment size or of the frame's length means changing those indexes too.
    for (uint32_t id = 1; id <= 3; ++id)
        gs::FragmentFrame(gs::kUdpVideo, token, &seq, id, id == 1, 1000 * id, frame.data(), frame.size(), emit);
    gs::FragmentFrame(gs::kUdpAudio, token, &seq, 1, false, 1000, frame.data(), 200, emit);
    // In order, then frame 3 reordered with a repeat and a gap.
    for (size_t i = 0; i < 6; ++i) Record(&in, 10, frags[i]);
    // Frame 3 starts with its last fragment, then its first one twice; the middle one (7) is held
    // back to the end of the seed.
    Record(&in, 5, frags[8]);
    Record(&in, 5, frags[6]);
    Record(&in, 5, frags[6]);
    Record(&in, 0, frags[9]);
    gs::Pad pad;
    pad.seq = 3;
    pad.pad.wButtons = 0x10;
    Record(&in, 50, gs::EncodePadDatagram(token, pad));
    Record(&in, 0, gs::EncodeUdpHello(token));
    // The missing middle fragment of frame 3, recorded with 255, the longest time the one-byte
    // field can hold.
    Record(&in, 255, frags[7]);
    Write("datagram", "session", in);

    // The round trip: an order prefix and a frame of three fragments.
    Bytes trip = {0, 0xff, 0xff};
    Append(&trip, {2, 0x81, 1});
    Append(&trip, Bytes(frame.begin(), frame.begin() + 2500));
    Write("datagram", "round_trip", trip);
}

// The UDP session target's operations (GsUdpSessionFuzzer.cpp).
struct UdpScript {
    Bytes b;
    // The id is the first four bytes of each script, ahead of any operation, so it is written in
    // the constructor, before a caller can add one.
    explicit UdpScript(uint32_t closingId) { U32(closingId); }
    void U16(uint16_t v) { Append(&b, {uint8_t(v >> 8), uint8_t(v)}); }
    // High byte first, as in U16: 5000 is 0x1388 and is written as 00 00 13 88.
    void U32(uint32_t v) { Append(&b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
    // flags: bit 0 key, 1 refused by the decoder, 2 a fragment lost (high nibble), 3 reversed,
    // 7 the first datagram repeated.
    void Video(uint32_t id, uint8_t flags, uint16_t size) {
        b.push_back(0);
        U32(id);
        b.push_back(flags);
        // The size is stored less 9, here and in Audio: 3000 is written as 2991. A size below 9
        // would wrap, 8 becoming 65535, so callers must pass at least 9.
        U16(uint16_t(size - 9));
    }
    void Audio(uint32_t id, uint16_t size) {
        b.push_back(1);
        U32(id);
        U16(uint16_t(size - 9));
    }
    // The kind and the body are stored apart and without the session's header, unlike Raw, which
    // takes a complete datagram.
    void Stamped(uint8_t kind, const Bytes& body) {
        b.push_back(2);
        b.push_back(kind);
        U16(uint16_t(body.size()));
        Append(&b, body);
    }
    void Raw(const Bytes& d) {
        b.push_back(3);
        U16(uint16_t(d.size()));
        Append(&b, d);
    }
    void Tcp(const Bytes& frame) {  // a whole frame as it is
        b.push_back(4);
        b.push_back(0);
        U16(0);
        // The length is that of the bytes as given, so a frame that was cut short beforehand still
        // makes a well-formed record.
        U16(uint16_t(frame.size()));
        Append(&b, frame);
    }
    void Barrier() { b.push_back(5); }
    void Stats() { Append(&b, {6, 0x5a}); }
    void Input(uint8_t which, uint32_t value) {
        b.push_back(7);
        b.push_back(which);
        U32(value);
    }
};

void UdpSessionSeeds() {
    UdpScript play(100);
    play.Video(1, 1, 3000);
    play.Audio(1, 300);
    play.Video(2, 0, 2500);
    // Flag 8 is bit 3, which sends the fragments in reverse.
    play.Video(3, 8, 4000);     // reordered
    // 0x14 is bit 2 (a fragment lost) with 1 in the high nibble; fragments count from 0, so 1 is
    // the second.
    play.Video(4, 0x14, 3700);  // its second fragment lost: the client asks for a key frame
    play.Video(5, 0, 1200);
    play.Barrier();
    // A key frame, because the loss in frame 4 left the client waiting for one; frame 5 was not a
    // key frame and could not end that wait.
    play.Video(6, 1, 5000);
    // Bit 7 is also the top bit of the high nibble, but with bit 2 clear no fragment is lost here.
    play.Video(7, 0x80, 1300);  // a repeated datagram
    play.Audio(2, 300);
    play.Input(0, 0x1010);  // pad
    play.Input(1, 40);      // key
    play.Input(5, 2048);    // bitrate
    play.Input(6, 1);       // audio and video on
    play.Stats();
    play.Barrier();
    Write("gs_udp", "stream", play.b);

    // The server renumbers its frames: a restarted count far behind, then one just behind after a
    // gap, and at the end a key frame at 0 (behind the old count) must still be shown.
    UdpScript renumbered(0);
    // The ids run 5000, 5001, 3, 4, 6, 2. Each step back (5001 to 3, 6 to 2) lands on a key frame,
    // and the only id skipped in the second run is 5.
    renumbered.Video(5000, 1, 2000);
    renumbered.Video(5001, 0, 2000);
    renumbered.Barrier();
    renumbered.Video(3, 1, 2000);
    renumbered.Video(4, 0, 2000);
    renumbered.Video(6, 0, 2000);  // a gap: waiting for a key frame
    renumbered.Video(2, 1, 2000);  // a key frame behind, while waiting
    renumbered.Barrier();
    Write("gs_udp", "renumbered", renumbered.b);

    // What a hostile or broken server adds: datagrams with the session's header and a body of any
    // kind, raw datagrams, TCP media and notifications, a frame cut off at the end.
    UdpScript foreign(7);
    foreign.Video(1, 1, 1500);
    Bytes body(40, 0x11);
    // 40 bytes of one value stand where a fragment's own fields and data would be, so the
    // session's header is right and what follows it is not.
    foreign.Stamped(gs::kUdpVideo, body);
    foreign.Stamped(gs::kUdpHello, {});
    foreign.Stamped(9, body);
    foreign.Raw(Bytes(1401, 0x47));
    foreign.Raw({0x47, 0x53, 1, 1});
    foreign.Tcp(gs::EncodeInts(gs::kCountdown, {1, 3, 1}));
    foreign.Tcp(gs::EncodeU64(gs::kPong, 1));
    // Only 8 of the 16 bytes are listed and the language fills the rest with zeros; sizeof unit
    // below still gives a length of 16.
    const uint8_t unit[16] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    gs::MediaUnit u;
    u.frameId = 2;
    u.key = true;
    u.captureUs = 5;
    u.data = unit;
    u.len = sizeof unit;
    foreign.Tcp(gs::EncodeMedia(gs::kVideo, u));
    // Goes on from frame 2, which came over TCP, so the ids rise across the two paths: 1 by UDP, 2
    // by TCP, 3 by UDP.
    foreign.Video(3, 0, 1500);
    foreign.Barrier();
    Bytes cut = gs::EncodeInts(gs::kCountdown, {1, 2, 1});
    // Drops the frame's last three bytes. This has to stay the last TCP operation of the script,
    // since in a byte stream whatever followed would be taken as the rest of this frame.
    cut.resize(cut.size() - 3);
    foreign.Tcp(cut);
    Write("gs_udp", "foreign", foreign.b);

    UdpScript ended(9);
    ended.Video(1, 1, 1500);
    ended.Tcp(gs::EncodeInts(gs::kEnded, {2}));
    // A frame sent after the ending, so the seed also covers media that arrives once the battle is
    // over.
    ended.Video(2, 0, 1500);
    Write("gs_udp", "ended", ended.b);
}

// The server session target's operations (ServerSessionFuzzer.cpp).
struct ServerScript {
    // The first byte packs the two constructor arguments: kind 1 with end 3 gives 1 | (3 << 2) =
    // 13. The kind must stay within 0 to 3, or it would run into the bits of the end.
    Bytes b;
    // kind: 0 the live server, 1 the game server, 2 the simulator's live server; end: 0 close,
    // 1 half-close, 2 reset, 3 goodbye.
    ServerScript(uint8_t kind, uint8_t end) { b.push_back(uint8_t(kind | (end << 2))); }
    void U16(uint16_t v) { Append(&b, {uint8_t(v >> 8), uint8_t(v)}); }
    void U32(uint32_t v) { Append(&b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
    void Raw(const Bytes& bytes) {
        b.push_back(0);
        U16(uint16_t(bytes.size()));
        Append(&b, bytes);
    }
    // flags: bit 0 the right token, 1 another version, 2 UDP, 3 another battle.
    void Hello(uint8_t flags, uint32_t user) {
        b.push_back(1);
        b.push_back(flags);
        U32(user);
    }
    // Takes the type and the payload apart, so a seed can name a type that no encoder produces;
    // Raw takes bytes that are already framed.
    void Frame(uint16_t type, const Bytes& payload) {
        b.push_back(2);
        U16(type);
        U16(uint16_t(payload.size()));
        Append(&b, payload);
    }
    void Barrier() { b.push_back(3); }
    void Datagram(const Bytes& d) {  // d[0]: 0 hello, 1 pad (u32 seq, u16 index, u16 buttons)
        b.push_back(4);
        // The length is one byte here, not two as in Raw and Frame, so a datagram can have at most
        // 255 bytes. A longer one would be stored with its length modulo 256 and upset the
        // operations after it.
        b.push_back(uint8_t(d.size()));
        Append(&b, d);
    }
    void Message(uint8_t which, uint32_t value) {
        b.push_back(5);
        b.push_back(which);
        U32(value);
    }
};

void ServerSessionSeeds() {
    ServerScript live(0, 3);
    live.Hello(1, 42);
    live.Barrier();
    live.Message(0, 2);  // switch to arena 2
    live.Message(1, 0);  // join the queue
    live.Message(4, 1);  // support player 1
    live.Message(0x35, 7);  // a comment
    live.Barrier();
    live.Message(2, 0);  // leave
    live.Message(3, 0);  // quit
    Write("server_session", "live_session", live.b);

    ServerScript refused(0, 1);
    // Bit 0 is clear, so the login comes with a wrong token.
    refused.Hello(0, 42);
    Write("server_session", "live_refused", refused.b);

    ServerScript garbage(0, 0);
    garbage.Hello(1, 5);
    garbage.Message(0, 9);  // an arena that does not exist
    garbage.Frame(0x0777, {1, 2, 3});
    Write("server_session", "live_unknown_type", garbage.b);

    ServerScript cut(0, 1);
    cut.Hello(1, 6);
    Bytes half = als::EncodeSwitchArena(3, 1);
    // The message lacks its last two bytes, and end 1 then half-closes the connection, so the
    // server meets the end of the stream in the middle of a frame.
    half.resize(half.size() - 2);
    cut.Raw(half);
    Write("server_session", "live_cut_off", cut.b);

    ServerScript tcp(1, 3);
    tcp.Hello(1, 61);
    tcp.Barrier();
    // Goes through the message kinds 0 to 7 as 0x20 to 0x27, each with a value of its own from
    // 1000 to 1007, so that they can be told apart.
    for (uint8_t which = 0; which < 8; ++which) tcp.Message(uint8_t(which | 0x20), 1000 + which);
    tcp.Barrier();
    Write("server_session", "game_tcp", tcp.b);

    ServerScript udp(1, 1);
    // 5 is bit 0 (the right token) and bit 2 (UDP).
    udp.Hello(5, 62);
    udp.Barrier();
    udp.Datagram({0});
    // After the 1 for a pad come seq 1 (00 00 00 01), index 0 (00 00) and buttons 0x1000 (10 00).
    udp.Datagram({1, 0, 0, 0, 1, 0, 0, 0x10, 0});
    udp.Barrier();
    udp.Message(3, 2);  // a pad over TCP as well
    Write("server_session", "game_udp", udp.b);

    ServerScript other(1, 0);
    // 9 is bit 0 and bit 3: the token is right, so the other battle is the only thing wrong with
    // this login.
    other.Hello(9, 63);  // another battle
    Write("server_session", "game_refused", other.b);

    ServerScript oversized(1, 2);
    // Written as raw bytes because the first four are all ones, the largest value 32 bits can
    // hold, while only two more bytes follow.
    oversized.Raw({0xff, 0xff, 0xff, 0xff, 0, 1});
    Write("server_session", "game_oversized", oversized.b);

    ServerScript sim(2, 3);
    // The high nibble picks the device (3) and bit 0 the right token; the refused seed below uses
    // 0x30, the same device with that bit clear.
    sim.Hello(0x31, 0);  // the login of device 3
    sim.Barrier();
    sim.Message(0, 2);  // switch to arena 101
    sim.Message(1, 0);  // join its queue
    sim.Message(4, 2);  // support player 2
    sim.Message(0x35, 7);
    sim.Barrier();
    sim.Message(2, 0);
    sim.Message(0, 9);  // an arena that does not exist
    sim.Message(3, 0);
    sim.Barrier();
    Write("server_session", "sim_live_session", sim.b);

    ServerScript simRefused(2, 1);
    simRefused.Hello(0x30, 5);  // device 3 with a guessed token
    Write("server_session", "sim_live_refused", simRefused.b);
}

// Account model records: u8 kind, u16 length, body.
void Reply(Bytes* out, uint8_t kind, const std::string& body) {
    // Laid out like a datagram record, with the kind in place of the milliseconds, so the body
    // must stay below 65536 bytes here too.
    out->push_back(kind);
    out->push_back(uint8_t(body.size() >> 8));
    out->push_back(uint8_t(body.size()));
    Append(out, Text(body));
}

void AccountSeeds() {
    Bytes in;
    Reply(&in, 0, R"({"ret":0,"msg":"ok","device":{"login_token":"t2","als":{"host":"h","port":1}},)"
                  R"("account":{"id":"42","nickname":"n","avatar":"http://a/n.png","gift_coin":3,"level":2}})");
    Reply(&in, 1, R"({"ret":0,"msg":"renamed"})");
    // Besides a full entry, the list has a game with nothing but its id and a bare number where an
    // object belongs.
    Reply(&in, 2, R"({"ret":0,"msg":"","games":[{"game_id":1,"game_status":1,"game_name":"g","game_pic":"p",)"
                  R"("bg_pic":"b"},{"game_id":2},7]})");
    Reply(&in, 3, R"({"ret":0,"msg":"","arenas":[{"id":1,"game_id":1,"region_id":2,"region_name":"east",)"
                  R"("arena_name":"a","live_url":"rtmp://h/a","nettest":{"ip":"1.2.3.4","port":9}},{"id":2,"game_id":1}]})");
    Reply(&in, 4, R"({"ret":0,"msg":"","arena_account":{"nickname":"n","avatar":"http://a","skill_level":3,)"
                  R"("total_wins":"9","max_combo_num":4,"today_combo_num":1}})");
    Reply(&in, 5, R"({"ret":0,"msg":"","arena_rule":{"arena_rule":"be nice"}})");
    Reply(&in, 6, R"({"ret":0,"msg":"","account_total_win":{"total_wins":[{"game_id":1,"account_id":5,)"
                  R"("account_name":"w","total_wins":30}],"max_combo_num":[{"game_id":1,"account_id":6}]}})");
    for (uint16_t t = 1; t <= 12; ++t) {
        const Bytes frame = Notification(t, t == 1 || t == 9 ? kArenaJson : "text");
        // Leaves out the first six bytes of the encoded frame, so the record holds only what comes
        // after them. The string is built from a range and not from a C string, so zero bytes
        // inside the frame are kept.
        Reply(&in, 7, std::string(frame.begin() + 6, frame.end()));
    }
    // The kinds 0 to 7 fill the low three bits, and 8 and 16 are separate flags above them: 2 | 8
    // | 16 is 26, which is still kind 2.
    Reply(&in, 2 | 8 | 16, R"({"ret":1,"msg":"later"})");
    // An empty body makes a record of three bytes, the kind and a length of 0.
    Reply(&in, 3 | 16, "");
    Reply(&in, 5 | 8, R"({"ret":0})");
    Write("account", "session", in);
}

void TextSeeds() {
    // The first byte is not part of the JSON but a set of flags, here 1 | 4 = 5; the text starts
    // at the second byte.
    Bytes arena = {1 | 4};
    Append(&arena, Text(kArenaJson));
    Write("arena", "update_user_fights", arena);
    // Changes the flags only, so both seeds carry the same text. This has to come after the first
    // Write, which needs the old value.
    arena[0] = 0;
    Write("arena", "snapshot", arena);
    Write("arena", "no_battle", Text(std::string("\x02") + R"({"arena":{"arena":{"status":1},"queue":[]}})"));

    Bytes version = {3};
    // The latest version gives its number as a string ("10300") and force_update as a number,
    // while the current one has no number at all.
    Append(&version, Text(R"({"ret":0,"msg":"ok","ver":{"current":{"name":"1.0","desc":"d"},)"
                          R"("latest":{"ver":"10300","name":"1.3","desc":"new","url":"http://u/a.apk",)"
                          R"("force_update":2}}})"));
    Write("updater", "newer", version);
    Write("updater", "refused", Text(std::string("\x03") + R"({"ret":5,"msg":"no"})"));

    Write("fetch", "ok", Text("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
    // Three responses, split by the --8<-- marks: a redirect to another host with a port, one to a
    // third host without a port, then the body. The last has no Content-Length, so its body runs
    // until the connection closes.
    Write("fetch", "redirect",
          Text("HTTP/1.1 302 Found\r\nLocation: http://other.test:8080/x.png\r\n\r\n\n--8<--\n"
               "HTTP/1.0 301 Moved\r\nLocation: http://third.test/y.png\r\n\r\n\n--8<--\n"
               "HTTP/1.0 200 OK\r\n\r\nbody"));

    // red.png is one of the two pictures that HeadlessScene puts on the search path, so the name
    // can lead to a real file.
    Write("particle", "fire.plist", Text(R"(<?xml version="1.0"?><plist version="1.0"><dict>)"
                                         "<key>maxParticles</key><integer>50</integer>"
                                         "<key>particleLifespan</key><real>0.5</real>"
                                         "<key>emitterType</key><integer>0</integer>"
                                         "<key>speed</key><real>100</real><key>angleVariance</key><real>30</real>"
                                         "<key>startParticleSize</key><real>8</real>"
                                         "<key>startColorRed</key><real>1</real><key>gravityy</key><real>-50</real>"
                                         "<key>textureFileName</key><string>red.png</string>"
                                         "<key>duration</key><real>-1</real></dict></plist>"));
    // The other emitter type, with radius keys instead of speed and gravity. Its duration of 0.2
    // seconds is passed in the particle target's third frame, the one of 0.5 seconds.
    Write("particle", "radius.plist", Text(R"(<?xml version="1.0"?><plist version="1.0"><dict>)"
                                           "<key>maxParticles</key><integer>20</integer>"
                                           "<key>emitterType</key><integer>1</integer>"
                                           "<key>maxRadius</key><real>40</real><key>minRadius</key><real>2</real>"
                                           "<key>rotatePerSecond</key><real>90</real>"
                                           "<key>blendAdditive</key><true/>"
                                           "<key>duration</key><real>0.2</real></dict></plist>"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    // The seed functions share nothing but g_root and write different files, so their order does
    // not matter.
    AlsSeeds();
    GsSeeds();
    DatagramSeeds();
    UdpSessionSeeds();
    ServerSessionSeeds();
    AccountSeeds();
    TextSeeds();
    return 0;
}
