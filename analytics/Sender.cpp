/*
 * Queues analytics hits and posts them over HTTP with libcurl from one background thread. Init
 * stores default values, Send appends a hit under m_mutex and starts the thread for the first one,
 * and WorkerLoop takes hits from the front, fills in defaults they lack and passes them to Post
 * outside the lock. One flag, m_initialized, both admits hits and keeps the worker running, so the
 * destructor stops the worker by clearing it.
 */
#include "Sender.h"

#include <curl/curl.h>

#include "BuildSettings.h"

namespace GoogleAnalytics {

namespace {

// The parameters Init fills, in Init's order.
const PARAM kDefaultParams[11] = {PARAM_V,  PARAM_TID, PARAM_CID, PARAM_UID, PARAM_UA, PARAM_SR,
                                  PARAM_UL, PARAM_AN,  PARAM_AID, PARAM_AV,  PARAM_AIID};

constexpr long kConnectTimeoutSeconds = 5;
// Covers the whole transfer, connecting included, so one hit holds up the queue for about five
// seconds at most.
constexpr long kTotalTimeoutSeconds = 5;

std::mutex g_settingsMutex;                       // guards the two settings below
std::string g_collectUrl = ARENA_ANALYTICS_URL;  // guarded by g_settingsMutex
std::string g_propertyId = ARENA_ANALYTICS_TID;  // guarded by g_settingsMutex

// A header line must not be split by the value: CR and LF never reach the User-Agent header.
std::string HeaderSafe(const std::string& value) {
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// Without a callback libcurl writes the reply to stdout, and it aborts the transfer if the
// callback returns anything but the number of bytes it was given.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

Sender* Sender::GetInstance() {
    // The URL is read once, when this static is initialised; a later SetCollectUrl changes the
    // setting but not this sender.
    static Sender* instance = new Sender(GetCollectUrl());
    return instance;
}

void Sender::SetCollectUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_collectUrl = url;
}

std::string Sender::GetCollectUrl() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_collectUrl;
}

void Sender::SetPropertyId(const std::string& tid) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_propertyId = tid;
}

std::string Sender::GetPropertyId() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_propertyId;
}

Sender::Sender(std::string collectUrl) : m_collectUrl(std::move(collectUrl)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

Sender::~Sender() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_initialized = false;
        // Moved out so that the join happens without m_mutex: the worker needs that lock to see
        // the cleared flag, and joining while holding it would deadlock. A transfer in progress is
        // finished first.
        worker = std::move(m_worker);
    }
    m_wake.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Hit* hit : m_queue) delete hit;
    m_queue.clear();
}

bool Sender::Init(const char* v, const char* tid, const char* cid, const char* uid, const char* ua,
                  const char* sr, const char* ul, const char* an, const char* aid, const char* av,
                  const char* aiid) {
    auto empty = [](const char* s) { return !s || !*s; };
    if (empty(v) || empty(tid) || empty(cid)) return false;
    const char* values[11] = {v, tid, cid, uid, ua, sr, ul, an, aid, av, aiid};
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < 11; ++i) m_defaults[i] = values[i] ? values[i] : "";
    m_initialized = true;
    return true;
}

bool Sender::IsInitialized() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initialized;
}

bool Sender::Send(const Hit* hit) {
    if (!hit) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_initialized) {
        lock.unlock();
        delete hit;
        return false;
    }
    m_queue.push_back(hit);
    if (m_workerStarted) {
        m_wake.notify_all();
        return true;
    }
    try {
        // The new thread blocks on m_mutex until Send returns, and its wait tests the queue before
        // sleeping, so this first hit needs no notify.
        m_worker = std::thread(&Sender::WorkerLoop, this);
    } catch (...) {
        // The lock has been held since the push, so the last element is still this hit.
        // m_workerStarted stays false and the next Send tries again.
        m_queue.pop_back();
        lock.unlock();
        delete hit;
        return false;
    }
    m_workerStarted = true;
    return true;
}

void Sender::WorkerLoop() {
    for (;;) {
        Hit* hit = nullptr;
        std::string defaults[11];
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_initialized || !m_queue.empty(); });
            // Tested before the queue is touched, so hits still waiting at shutdown are left for
            // the destructor to delete, not posted.
            if (!m_initialized) return;
            hit = const_cast<Hit*>(m_queue.front());
            m_queue.pop_front();
            for (int i = 0; i < 11; ++i) defaults[i] = m_defaults[i];
        }
        // The transfer runs without the lock, so Send never waits for the network.
        for (int i = 0; i < 11; ++i)
            if (!hit->IsSet(kDefaultParams[i])) hit->SetParam(kDefaultParams[i], defaults[i]);
        Post(hit);
        delete hit;
    }
}

void Sender::Post(Hit* hit) {
    CURL* curl = curl_easy_init();
    if (!curl) return;
    std::string payload = hit->Encode();
    std::string userAgent = HeaderSafe(hit->Param(PARAM_UA).text);
    char errorBuffer[CURL_ERROR_SIZE] = {0};  // 256 bytes
    curl_easy_setopt(curl, CURLOPT_URL, m_collectUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so payload must outlive curl_easy_perform; the size is
    // passed separately so that the body is not measured with strlen.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_perform(curl);  // no retry and no report, whatever the outcome
    curl_easy_cleanup(curl);
}

}  // namespace GoogleAnalytics
