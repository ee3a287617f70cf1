// The analytics parameter tables, hit encoding, and the sender against a local collector.
#include "Sender.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace GoogleAnalytics;
using Clock = std::chrono::steady_clock;

namespace {

TEST(ParamsTest, NamesAndTypesAsTheProtocolListsThem) {
    EXPECT_STREQ(PARAMNAME_MAP[PARAM_V], "v");
    EXPECT_STREQ(PARAMNAME_MAP[PARAM_CU], "cu");
    EXPECT_EQ(PARAM_CU, 52);
    // These names occur twice in the table, at 42 to 46 and again at 65 to 69, with the last two
    // swapped the second time. A name therefore does not identify a single index.
    const char* repeated[] = {"ti", "ta", "tr", "ts", "tt"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(PARAMNAME_MAP[42 + i], repeated[i]);
    const char* again[] = {"ti", "ta", "tr", "tt", "ts"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(PARAMNAME_MAP[65 + i], again[i]);
    EXPECT_STREQ(PARAMNAME_MAP[78], "il[\\d+]pi[\\d+]ca");
    EXPECT_STREQ(PARAMNAME_MAP[79], "il[\\d+]pi[\\d+]ca");
    EXPECT_STREQ(PARAMNAME_MAP[PARAM_CD_INDEX], "cd[1-9][0-9]*");
    EXPECT_STREQ(PARAMNAME_MAP[109], "xvar");

    // The names are matched as literal text, brackets and backslashes included; they are not used
    // as regular expressions here.
    const std::set<std::string> integer = {"qt", "ev", "iq", "pr[\\d+]qt", "pr[\\d+]ps", "pr[\\d+]cm[index]", "cos",
                                           "il[\\d+]pi[\\d+]ps", "il[\\d+]pi[\\d+]cm", "utt", "plt", "dns", "pdt",
                                           "rrt", "tcp", "srt", "dit", "clt", "cm[1-9][0-9]*", "xvar"};
    const std::set<std::string> currency = {"tr", "ts", "tt", "ip", "pr[\\d+]pr", "il[\\d+]pi[\\d+]pr"};
    const std::set<std::string> boolean = {"aip", "je", "ni", "exf"};
    int counts[4] = {0, 0, 0, 0};
    for (int i = 0; i < PARAM_COUNT; ++i) {
        std::string name = PARAMNAME_MAP[i];
        // Type codes: 1 integer, 2 currency, 3 boolean, and 0 for any name in none of the three
        // sets.
        int expected = integer.count(name) ? 1 : currency.count(name) ? 2 : boolean.count(name) ? 3 : 0;
        EXPECT_EQ(PARAMTYPE_MAP[i], expected) << i << " " << name;
        EXPECT_EQ(GetParamType(static_cast<PARAM>(i)), expected);
        ++counts[PARAMTYPE_MAP[i]];
    }
    // The loop cannot notice a listed name that is absent from the table, but these totals do: 20
    // equals the size of the integer set, each name occurring once.
    EXPECT_EQ(counts[1], 20);
    EXPECT_EQ(counts[2], 9);  // tr, ts, tt twice each, ip, pr..pr, il..pr
    EXPECT_EQ(counts[3], 4);
}

TEST(HitTest, EncodesSetParametersInOrderByType) {
    EventHit event;
    event.SetEventParam("player", "click", "up 1", 0);
    // A value of 0 is still sent, so a parameter counts as set because it was assigned, not
    // because it is non-zero.
    EXPECT_EQ(event.Encode(), "t=event&ec=player&ea=click&el=up%201&ev=0");

    // The parameters are set in a different order from the one expected, because Encode follows
    // the table's order: aip, dt, tr, exf. Currency gets six decimals, so 12.5 becomes 12.500000,
    // and booleans become 1 or 0.
    Hit hit;
    hit.SetParam(PARAM_EXF, true);
    hit.SetParam(PARAM_TR, 12.5);
    hit.SetParam(PARAM_AIP, false);
    hit.SetParam(PARAM_DT, "a/b c&d=é");
    // Index 200 leaves no trace in the encoded hit.
    hit.SetParam(static_cast<PARAM>(200), "ignored");
    EXPECT_EQ(hit.Encode(), "aip=0&dt=a%2Fb%20c%26d%3D%C3%A9&tr=12.500000&exf=1");

    ExceptionHit ex;
    ex.SetExceptionParam("boom", false);
    EXPECT_EQ(ex.Encode(), "t=exception&exd=boom&exf=0");
    SocialHit social;
    social.SetSocialParam("net", "like", "x");
    EXPECT_EQ(social.Encode(), "t=social&sn=net&sa=like&st=x");
    PageViewHit page;
    page.SetPageViewParam("Home");
    EXPECT_EQ(page.Encode(), "t=pageview&dt=Home");
}

// A collector on 127.0.0.1: records each POST's body and User-Agent; can hold the first answer.
class Collector {
public:
    explicit Collector(bool holdFirst = false) : m_holdFirst(holdFirst) {
        m_server.Post("/collect", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's threads while the test reads from its own, so the
            // three vectors grow together under one lock and share their indices.
            std::unique_lock<std::mutex> lock(m_mutex);
            bodies.push_back(req.body);
            agents.push_back(req.get_header_value("User-Agent"));
            arrivals.push_back(Clock::now());
            m_cv.notify_all();
            // Waiting on the condition variable releases the lock, so later POSTs can still be
            // recorded while the first one is held. The notify comes before it, or waitFor(1)
            // would not wake until the hold ended.
            if (m_holdFirst && bodies.size() == 1) m_cv.wait_for(lock, std::chrono::seconds(15), [this] { return m_stop; });
            res.set_content("", "image/gif");
        });
        // Binding happens in the constructor, before the thread starts, so url() has the real port
        // as soon as the object exists.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // The flag is set and signalled before stopping the server: a held handler would otherwise
    // keep the join waiting for up to 15 seconds. The join itself is required, as destroying a
    // running std::thread terminates the program.
    ~Collector() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/collect"; }
    // Returns false if fewer than n bodies have arrived in time, which lets a test also prove that
    // a hit did not come.
    bool waitFor(size_t n, int seconds = 10) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return bodies.size() >= n; });
    }
    std::vector<std::string> bodies, agents;  // guarded by m_mutex (read after waitFor)
    std::vector<Clock::time_point> arrivals;

private:
    bool m_holdFirst;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
};

const char* const kUa = "Mozilla/5.0 (X11; Linux x86_64) ZarnoArena/1.0";

// Init needs its first three values; tid and cid are parameters so that a test can blank either
// one. The empty fourth value is accepted and goes out as "uid=".
bool InitDefaults(Sender& sender, const char* tid = "UA-1-2", const char* cid = "dev-9") {
    return sender.Init("1", tid, cid, "", kUa, "1280x720", "en-gb", "ZarnoArena", "cn.zarno.arena", "20150213",
                       "cn.zarno.arena");
}

TEST(SenderTest, ScreenViewPayloadByteForByte) {
    Collector collector;
    Sender sender(collector.url());
    ASSERT_TRUE(InitDefaults(sender));
    // Send takes over the hit, even when it refuses it, so hits are made with new and must not be
    // touched or deleted afterwards.
    auto* hit = new ScreenViewHit();
    hit->SetScreenViewParam("arena list");
    ASSERT_TRUE(sender.Send(hit));
    auto* event = new EventHit();
    event->SetEventParam("account", "auto", "loginsuccess", 0);
    event->SetParam(PARAM_UL, "fr");  // a hit's own value wins over the default
    ASSERT_TRUE(sender.Send(event));
    ASSERT_TRUE(collector.waitFor(2));
    // The sender's defaults and the hit's own values are merged in table order, not appended one
    // after the other: cd lands between t and an, whereas the event's ec to ev follow aiid.
    EXPECT_EQ(collector.bodies[0],
              "v=1&tid=UA-1-2&cid=dev-9&uid=&ua=Mozilla%2F5.0%20%28X11%3B%20Linux%20x86_64%29%20ZarnoArena%2F1.0"
              "&sr=1280x720&ul=en-gb&t=screenview&cd=arena%20list&an=ZarnoArena&aid=cn.zarno.arena&av=20150213"
              "&aiid=cn.zarno.arena");
    // The same user agent travels twice, plain in the HTTP header and percent-encoded as ua in the
    // body.
    EXPECT_EQ(collector.agents[0], kUa);
    EXPECT_EQ(collector.bodies[1],
              "v=1&tid=UA-1-2&cid=dev-9&uid=&ua=Mozilla%2F5.0%20%28X11%3B%20Linux%20x86_64%29%20ZarnoArena%2F1.0"
              "&sr=1280x720&ul=fr&t=event&an=ZarnoArena&aid=cn.zarno.arena&av=20150213&aiid=cn.zarno.arena"
              "&ec=account&ea=auto&el=loginsuccess&ev=0");
}

TEST(SenderTest, RefusesWithoutTheFirstThreeValuesAndBeforeInit) {
    Collector collector;
    Sender sender(collector.url());
    EXPECT_FALSE(sender.Send(new ScreenViewHit()));  // before Init: refused, the hit deleted
    EXPECT_FALSE(sender.Send(nullptr));
    EXPECT_FALSE(InitDefaults(sender, ""));
    EXPECT_FALSE(InitDefaults(sender, "UA-1", ""));
    // A null first value is refused like an empty one.
    EXPECT_FALSE(sender.Init(nullptr, "UA-1", "c", "", "", "", "", "", "", "", ""));
    EXPECT_FALSE(sender.IsInitialized());
    EXPECT_FALSE(sender.Send(new ScreenViewHit()));
    // Failed attempts do not spoil the sender: the same object can still be initialised and used.
    ASSERT_TRUE(InitDefaults(sender));
    EXPECT_TRUE(sender.Send(new ScreenViewHit()));
    EXPECT_TRUE(collector.waitFor(1));
}

TEST(SenderTest, HitsArePostedInOrderByOneWorker) {
    Collector collector;
    Sender sender(collector.url());
    ASSERT_TRUE(InitDefaults(sender));
    for (int i = 0; i < 20; ++i) {
        auto* hit = new ScreenViewHit();
        hit->SetScreenViewParam(("s" + std::to_string(i)).c_str());
        ASSERT_TRUE(sender.Send(hit));
    }
    ASSERT_TRUE(collector.waitFor(20));
    // The closing ampersand makes the match exact; without it, "s1" would also be found in the
    // body carrying "s10".
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(collector.bodies[i].find("&cd=s" + std::to_string(i) + "&"), std::string::npos) << i;
}

TEST(SenderTest, ACollectorThatNeverAnswersCostsAHitAtMostFiveSeconds) {
    Collector collector(/*holdFirst=*/true);
    Sender sender(collector.url());
    ASSERT_TRUE(InitDefaults(sender));
    // Taken before the first Send so that the measured time covers the whole of the first
    // transfer.
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(sender.Send(new ScreenViewHit()));
    // Ensures the worker is already inside the held transfer, so the sends timed below really do
    // meet a busy worker.
    ASSERT_TRUE(collector.waitFor(1));
    // The worker is stuck in the first transfer: handing more hits over does not wait for it.
    Clock::time_point beforeSends = Clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.Send(new EventHit()));
    EXPECT_LT(Clock::now() - beforeSends, std::chrono::seconds(1));
    // Twelve seconds lies between the 5 second time-out and the 15 second hold, so a second body
    // within it can only mean that the worker gave up on the first transfer.
    ASSERT_TRUE(collector.waitFor(2, 12));
    double waited = std::chrono::duration<double>(collector.arrivals[1] - start).count();
    EXPECT_GE(waited, 4.5);  // the first transfer ran into the 5 s total time-out...
    EXPECT_LT(waited, 8.0);  // ...and was dropped then, not when the collector let go at 15 s
    // One held hit plus the three queued behind it: losing the first transfer must not lose the
    // others.
    EXPECT_TRUE(collector.waitFor(4));
}

TEST(SenderTest, DestroyingTheSenderDropsQueuedHits) {
    Collector collector(/*holdFirst=*/true);
    {
        // The inner block destroys the sender while the collector is still listening, so a hit
        // sent during or after the shutdown would be recorded.
        Sender sender(collector.url());
        ASSERT_TRUE(InitDefaults(sender));
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(sender.Send(new ScreenViewHit()));
        // Waits until the first hit is in transfer, which leaves exactly four in the queue when
        // the sender is destroyed.
        ASSERT_TRUE(collector.waitFor(1));
    }  // joins the worker after its transfer's time-out; four hits deleted unsent
    EXPECT_FALSE(collector.waitFor(2, 1));
}

}  // namespace
