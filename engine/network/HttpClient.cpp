#include "network/HttpClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Director.h"
#include "base/Scheduler.h"
#include "network/HttpTransfer.h"

namespace engine {

HttpResponse::HttpResponse(HttpRequest* request) : m_request(request) {
    if (m_request) m_request->retain();
}

HttpResponse::~HttpResponse() {
    if (m_request) m_request->release();
}

namespace {

// How long destroyInstance waits for immediate threads; transfers abort within about a second.
constexpr auto kImmediateDrainWait = std::chrono::seconds(5);

// One request handed over: the retained request plus copies of everything the transfer needs.
struct Job {
    HttpRequest* request = nullptr;  // retained by send(); released on the main thread only
    http::TransferOptions options;
};

// State shared with the worker, the immediate threads and the queued completions, so that none of
// them touches freed memory when the client is destroyed before they end.
struct Shared {
    Scheduler* scheduler = nullptr;     // set before any thread starts; the director's, lives for the process
    std::atomic<bool> stopping{false};  // set once by destroyInstance; aborts transfers, drops completions
    std::mutex mutex;                   // guards queue and immediateRunning
    std::condition_variable cv;         // signals: queue grew, stopping, an immediate thread ended
    std::deque<Job> queue;              // guarded by mutex
    int immediateRunning = 0;           // guarded by mutex
};

// Hands the result to the main thread. The request is released there, after its callback ran; a
// client destroyed meanwhile releases it without calling back.
void deliver(const std::shared_ptr<Shared>& shared, HttpRequest* request, http::TransferResult result) {
    auto completion = [shared, request, result = std::move(result)]() mutable {
        if (!shared->stopping.load()) {
            auto* response = new HttpResponse(request);
            response->setSucceed(result.succeed);
            response->setResponseCode(result.responseCode);
            response->responseData() = std::move(result.data);
            response->setErrorBuffer(result.error);
            // A copy: the callback may replace itself on the request while it runs.
            HttpRequest::Callback callback = request->getCallback();
            if (callback) callback(response);
            response->release();
        }
        request->release();
    };
    shared->scheduler->performFunctionInMainThread(std::move(completion));
}

void workerLoop(std::shared_ptr<Shared> shared) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->cv.wait(lock, [&] { return shared->stopping.load() || !shared->queue.empty(); });
            if (shared->stopping.load()) return;  // destroyInstance releases what is left
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        http::TransferResult result = http::perform(job.options, shared->stopping);
        deliver(shared, job.request, std::move(result));
    }
}

}  // namespace

struct HttpClient::Impl {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread worker;                                  // main thread: started by the constructor, joined by destroy
    std::atomic<int> connectTimeout{kDefaultConnectTimeout};  // atomic: set and read on any thread
    std::atomic<int> readTimeout{kDefaultReadTimeout};        // atomic: set and read on any thread

    Job makeJob(HttpRequest* request) {
        request->retain();
        Job job;
        job.request = request;
        job.options.post = request->getRequestType() == HttpRequest::Type::POST;
        job.options.url = request->getUrl();
        job.options.body = request->getRequestData();
        job.options.headers = request->getHeaders();
        job.options.connectTimeout = connectTimeout.load();
        job.options.readTimeout = readTimeout.load();
        job.options.deadline = request->getDeadline();
        job.options.maxResponseSize = kMaxResponseSize;
        return job;
    }
};

namespace {
std::mutex g_instanceMutex;            // guards g_instance
HttpClient* g_instance = nullptr;       // guarded by g_instanceMutex
}  // namespace

HttpClient* HttpClient::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new HttpClient();
    return g_instance;
}

void HttpClient::destroyInstance() {
    HttpClient* client;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        client = g_instance;
        g_instance = nullptr;
    }
    delete client;
}

HttpClient::HttpClient() : m_impl(new Impl) {
    http::globalInit();
    // Resolved here, on the main thread: the transfer threads never call into the director.
    m_impl->shared->scheduler = Director::getInstance()->getScheduler();
    m_impl->worker = std::thread(workerLoop, m_impl->shared);
}

// Teardown order: mark stopping (aborts transfers, drops undelivered completions), wake and join
// the worker, wait for the immediate threads, then release what was still queued.
HttpClient::~HttpClient() {
    std::shared_ptr<Shared> shared = m_impl->shared;
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->stopping.store(true);
        dropped.swap(shared->queue);
    }
    shared->cv.notify_all();
    if (m_impl->worker.joinable()) m_impl->worker.join();
    {
        // Immediate threads hold their own reference to `shared`; waiting only keeps them from
        // outliving the client for long. If one does, it still touches nothing that is freed.
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->cv.wait_for(lock, kImmediateDrainWait, [&] { return shared->immediateRunning == 0; });
    }
    for (Job& job : dropped) job.request->release();
    delete m_impl;
}

void HttpClient::setTimeoutForConnect(int seconds) { m_impl->connectTimeout.store(seconds); }
int HttpClient::getTimeoutForConnect() const { return m_impl->connectTimeout.load(); }
void HttpClient::setTimeoutForRead(int seconds) { m_impl->readTimeout.store(seconds); }
int HttpClient::getTimeoutForRead() const { return m_impl->readTimeout.load(); }

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    Job job = m_impl->makeJob(request);
    {
        std::lock_guard<std::mutex> lock(m_impl->shared->mutex);
        m_impl->shared->queue.push_back(std::move(job));
    }
    m_impl->shared->cv.notify_all();
}

void HttpClient::sendImmediate(HttpRequest* request) {
    if (!request) return;
    Job job = m_impl->makeJob(request);
    std::shared_ptr<Shared> shared = m_impl->shared;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        ++shared->immediateRunning;
    }
    auto finished = [shared] {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            --shared->immediateRunning;
        }
        shared->cv.notify_all();
    };
    HttpRequest* retained = job.request;
    try {
        std::thread([shared, finished, job = std::move(job)]() {
            http::TransferResult result = http::perform(job.options, shared->stopping);
            deliver(shared, job.request, std::move(result));
            finished();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: report the request as failed rather than lose it.
        http::TransferResult result;
        result.error = "cannot start a transfer thread";
        deliver(shared, retained, std::move(result));
        finished();
    }
}

}  // namespace engine
