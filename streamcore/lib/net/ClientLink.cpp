#include "net/ClientLink.h"

#include <chrono>

namespace Ostrel::net {

namespace {
constexpr int kStartMarginMs = 500;
}

asio::io_context& ClientLink::Open(I_Notify* notify, int failResult) {
    {
        std::lock_guard<std::mutex> lock(notifyMu_);
        notify_ = notify;
        notifyOn_ = true;
    }
    io_ = std::make_unique<IoThread>();
    asio::io_context& io = io_->io();
    startTimer_ = std::make_unique<asio::steady_timer>(io);
    resolver_ = std::make_unique<asio::ip::tcp::resolver>(io);
    std::lock_guard<std::mutex> lock(mu_);
    startState_ = StartState::Pending;
    startResult_ = failResult_ = failResult;
    linkClosed_ = false;
    ioCtx_ = &io;
    return io;
}

void ClientLink::Dial(DialRequest request, DialHandlers handlers) {
    handlers.onSession = [this](const std::shared_ptr<FramedConnection>& c) {
        std::lock_guard<std::mutex> lock(mu_);
        conn_ = c;
    };
    handlers.onFailed = [this] {
        int fail;
        {
            std::lock_guard<std::mutex> lock(mu_);
            fail = failResult_;
        }
        Finish(fail);
    };
    net::Dial(io_->io(), *startTimer_, *resolver_, std::move(request), std::move(handlers));
}

void ClientLink::Run() {
    asio::post(io_->io(), [this] { thread_ = std::this_thread::get_id(); });
    io_->Start();
}

int ClientLink::WaitStarted(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs + kStartMarginMs),
                 [this] { return startState_ == StartState::Done; });
    return startState_ == StartState::Done ? startResult_ : failResult_;
}

void ClientLink::Finish(int result) {
    std::lock_guard<std::mutex> lock(mu_);
    if (startState_ != StartState::Pending) return;
    startState_ = StartState::Done;
    startResult_ = result;
    if (startTimer_) startTimer_->cancel();
    cv_.notify_all();
}

void ClientLink::Closed() {
    if (startTimer_) startTimer_->cancel();
    int fail;
    {
        std::lock_guard<std::mutex> lock(mu_);
        fail = failResult_;
    }
    Finish(fail);
    std::lock_guard<std::mutex> lock(mu_);
    linkClosed_ = true;
    cv_.notify_all();
}

std::shared_ptr<FramedConnection> ClientLink::Conn() const {
    std::lock_guard<std::mutex> lock(mu_);
    return conn_;
}

void ClientLink::Deliver(MSG_DATA_TYPE type, const void* data) {
    std::lock_guard<std::mutex> lock(notifyMu_);
    if (notifyOn_ && notify_) notify_->OnPostMessage(type, data);
}

void ClientLink::CutNotify() {
    if (OnThread()) {
        notifyOn_ = false;  // inside a notify call: the gate is held by this very thread
        return;
    }
    std::lock_guard<std::mutex> lock(notifyMu_);
    notifyOn_ = false;
    notify_ = nullptr;
}

void ClientLink::SayGoodbye(std::vector<uint8_t> bye, int timeoutMs) {
    std::shared_ptr<FramedConnection> c = Conn();
    if (!c || timeoutMs <= 0) return;
    c->CloseAfterFlush(std::move(bye));
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return linkClosed_; });
}

void ClientLink::Shutdown(const std::function<void()>& release) {
    if (!io_) return;
    {
        std::lock_guard<std::mutex> lock(mu_);
        ioCtx_ = nullptr;
    }
    io_->Stop();
    startTimer_.reset();
    resolver_.reset();
    release();
    {
        std::lock_guard<std::mutex> lock(mu_);
        conn_.reset();  // every link object must go before the io_context it lives on
        linkClosed_ = true;
        if (startState_ == StartState::Pending) {
            startState_ = StartState::Done;
            startResult_ = failResult_;
        }
        cv_.notify_all();
    }
    io_.reset();
    thread_ = std::thread::id();
}

}  // namespace Ostrel::net
