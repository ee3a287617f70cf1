// A picture widget that shows a local resource or a picture from a URL. URLs are downloaded and
// decoded on a thread of their own (http_fetch, then the decoder, for pictures of at most
// kMaxRemoteSide pixels a side; larger ones show the placeholder); the pixels become a texture on
// the engine thread in the widget's per-frame update and are shared through the texture cache under the URL, so a picture
// already downloaded is shown again without a new download. Main-thread only (the download threads
// touch only their own request record, never the widget).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "ui/ImageView.h"

namespace engine {
class Image;
}

// One load; allocated zero-filled with calloc. The state is the hand-over point between the
// download thread and the engine thread: the download thread stores data and lengths first and the
// state last (atomically); the engine thread reads data only once the state is no longer pending.
struct LoadRequest {
    enum State : int32_t { kPending = 0, kReady = 1, kFailed = 2 };
    char name[260];         // resource name or URL, cut to 259 bytes
    char placeholder[260];  // local picture shown when the load fails (may be empty)
    int32_t reserved;       // zero
    char* data;             // downloaded bytes (free()), null for local loads
    int32_t dataLength;
    int32_t dataLengthCopy;
    int32_t state;          // State; atomic access only
    int32_t decodeTries;    // engine thread: failed loads of a local file so far
    engine::Image* image;   // the decoded picture of a remote load (owned, released with the request)
    bool abandoned;         // guarded by the process-wide hand-over lock: the widget let it go
};

class AnyImageView : public engine::ui::ImageView {
public:
    static AnyImageView* create();
    const char* getTypeName() const override { return "AnyImageView"; }

    // Shows `name` (a local picture, or a URL when it begins with "http:", "https:" or "ftp:"), or
    // the placeholder when name is empty. A failed load shows the placeholder when it is a local name.
    void loadTexture(std::string name, std::string placeholder);
    bool loadTextureLocal(std::string name, std::string placeholder);
    bool loadTextureRemote(std::string url, std::string placeholder);

    void update(float dt) override;

    // Download thread entry: fetches the request's URL and publishes the result in the record.
    static void loadTextureRemoteInnerRoutine(LoadRequest* request);
    // Frees a request the widget has let go of (data included).
    static void FinalCleanRoutine(LoadRequest* request);

    // Requests allocated and not yet freed, over the whole process (tests watch it reach zero).
    static int LiveRequestCount();
    // A local file that fails to load is tried this many frames, then the load counts as failed.
    static constexpr int kMaxDecodeTries = 3;
    // Largest side of a remote picture, checked in its header before it is decoded (16 MB of
    // pixels at most).
    static constexpr int kMaxRemoteSide = 2048;
    // The download thread's decode: null when the bytes are no picture, its size cannot be read
    // from its header or a side is above kMaxRemoteSide.
    static engine::Image* DecodeRemotePicture(const char* data, int length);

protected:
    AnyImageView() = default;
    ~AnyImageView() override;

private:
    static LoadRequest* NewRequest(const std::string& name, const std::string& placeholder, int32_t state);
    static void FreeRequest(LoadRequest* request);
    static void loadTextureRemoteInner(LoadRequest* request);
    // Lets the current request go: freed now when its download is over, else by the download
    // thread when it ends. Caller holds m_requestLock.
    void AbandonCurrent();
    // Shows a cached texture (or a local file) fitted to the widget's current size.
    void ShowPicture(const std::string& name);

    std::mutex m_requestLock;            // guards m_request
    LoadRequest* m_request = nullptr;    // guarded by m_requestLock; owned while set
};
