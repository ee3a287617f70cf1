#include "Updater.h"

#include <cstdio>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "DeviceFacts.h"
#include "InstallApk.h"
#include "JsonRead.h"
#include "Replies.h"
#include "WebClient.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "network/HttpClient.h"

namespace {

constexpr int kTimeoutSeconds = 5;
constexpr const char* kNoInformationText = "Get update information failed.";

// An empty name means the caller wants no event. A disabled dispatcher is switched on and stays on
// afterwards.
void Announce(const std::string& event, const char* payload) {
    if (event.empty()) return;
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (!dispatcher->isEnabled()) dispatcher->setEnabled(true);
    dispatcher->dispatchCustomEvent(event, const_cast<char*>(payload));
}

}  // namespace

CUpdater* CUpdater::GetInstance() {
    // Allocated and not deleted here, so no static destructor tears it down at exit.
    static CUpdater* instance = new CUpdater();
    return instance;
}

CUpdater::CUpdater() : m_self(std::make_shared<CUpdater*>(this)) {
    std::memset(&m_cur, 0, sizeof m_cur);
    std::memset(&m_latest, 0, sizeof m_latest);
}

CUpdater::~CUpdater() = default;

std::string CUpdater::VersionRequestUrl() {
    char buffer[kUrlBufferSize];
    int clientType = std::strcmp(g_clienttype, "win32") == 0 ? 1 : 0;
    // A longer URL is cut to the buffer.
    int n = std::snprintf(buffer, sizeof buffer, "%s?m=Anony&a=client_ver&product=1&client_type=%d&pid=%s&ver=%s",
                  account::WebClient::GetEndpoint().c_str(), clientType, g_clientpid, g_clientversion);
    // After an encoding error the buffer's content is not dependable, so it becomes an empty
    // string.
    if (n < 0) buffer[0] = '\0';
    return buffer;
}

bool CUpdater::GetVersionInfoFromServer(const char* successEvent, const char* failureEvent, const char* timeoutEvent) {
    // The names are copied, so the caller's pointers need not outlive this call. They belong to
    // the object, not the request: if a second check starts before the first is answered, both
    // answers use the newer names.
    m_successEvent = successEvent ? successEvent : "";
    m_failureEvent = failureEvent ? failureEvent : "";
    m_timeoutEvent = timeoutEvent ? timeoutEvent : "";

    engine::HttpRequest* request = new engine::HttpRequest();
    request->setRequestType(engine::HttpRequest::Type::GET);
    request->setUrl(VersionRequestUrl());
    request->setTag("client_ver");
    // A reply that trickles in is cut when both time-outs are used up: the time-out event follows.
    request->setDeadline(2 * kTimeoutSeconds);
    // The request may outlive this object. The weak pointer expires with m_self, and a late
    // response is then ignored.
    std::weak_ptr<CUpdater*> self = m_self;
    request->setResponseCallback([self](engine::HttpResponse* response) {
        if (auto alive = self.lock()) (*alive)->onHttpRequestCompleted(response);
    });
    engine::HttpClient* http = engine::HttpClient::getInstance();
    http->setTimeoutForConnect(kTimeoutSeconds);
    http->setTimeoutForRead(kTimeoutSeconds);
    http->send(request);
    request->release();
    return true;
}

void CUpdater::onHttpRequestCompleted(engine::HttpResponse* response) {
    if (!response || !response->isSucceed()) {
        Announce(m_timeoutEvent, nullptr);
        return;
    }
    const std::vector<char>& data = response->getResponseData();
    std::string body(data.begin(), data.end());
    rapidjson::Document doc;
    int32_t ret = -1;
    if (!account::ParseJson(doc, body.c_str(), body.size()) || !account::ReadReplyRet(doc, &ret)) {
        Announce(m_failureEvent, kNoInformationText);
        return;
    }
    const std::string msg = account::BoundedText(&doc, "msg", account::kMaxServerMessageBytes);
    if (ret != 0) {
        Announce(m_failureEvent, msg.empty() ? kNoInformationText : msg.c_str());
        return;
    }
    const account::JsonValue* ver = account::Member(&doc, "ver");
    account::ReadVersion(account::Member(ver, "current"), false, &m_cur);
    m_cur.version = account::DecimalTextToInt64(g_clientversion, std::strlen(g_clientversion));
    m_curValid = true;
    account::ReadVersion(account::Member(ver, "latest"), true, &m_latest);
    m_latestValid = true;
    Announce(m_successEvent, msg.c_str());
}

bool CUpdater::GetCurVersionInfo(version_t* out) {
    if (!out || !m_curValid) return false;
    std::memcpy(out, &m_cur, sizeof *out);
    return true;
}

bool CUpdater::GetLatestVersionInfo(version_t* out) {
    if (!out || !m_latestValid) return false;
    std::memcpy(out, &m_latest, sizeof *out);
    return true;
}

// Equal numbers need no update. A reply without a latest version leaves that number 0, which an
// installed 120 is not below.
bool CUpdater::NeedsUpdate() { return m_curValid && m_latestValid && m_cur.version < m_latest.version; }

bool CUpdater::StartUpdate(const char* failureEvent, const char* savedEvent) {
    if (!m_latestValid || m_latest.url[0] == '\0' || !shell::HasInstallApk() || m_install.IsRunning()) return false;
    const std::string event = failureEvent ? failureEvent : "";
    const std::string saved = savedEvent ? savedEvent : "";
    // The updater is never destroyed while the process runs, so the outcome may use it.
    return m_install.Start(m_latest.url, [this, event, saved](shell::InstallApkTask::Outcome outcome) {
        switch (outcome) {
        case shell::InstallApkTask::Outcome::Installed:
            if (!saved.empty() && !m_install.SavedPath().empty()) {
                const std::string path = m_install.SavedPath();
                Announce(saved, path.c_str());
                break;
            }
            // As Update: library threads may still run, so no static destructor may.
            std::fflush(nullptr);
            ::_exit(0);
        case shell::InstallApkTask::Outcome::Failed: Announce(event, kUpdateFailedText); break;
        case shell::InstallApkTask::Outcome::Cancelled: break;  // the caller asked for it and goes on
        }
    });
}

bool CUpdater::IsUpdating() const { return m_install.IsRunning(); }

void CUpdater::GetUpdateProgress(long long* done, long long* total) const {
    if (done) *done = m_install.Done();
    if (total) *total = m_install.Total();
}

void CUpdater::CancelUpdate() { m_install.Cancel(); }

// Returns only on failure; unlike StartUpdate it announces no event, so the caller must act on
// false.
bool CUpdater::Update() {
    if (!m_latestValid || m_latest.url[0] == '\0') return false;
    if (!shell::CallInstallApk(m_latest.url)) return false;
    // Ends at once: library threads (HTTP, streaming) may still run, so no static destructor may.
    std::fflush(nullptr);
    ::_exit(0);
}
