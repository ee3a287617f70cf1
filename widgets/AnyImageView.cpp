#include "AnyImageView.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "HttpFetch.h"
#include "app/FileUtils.h"
#include "render/Image.h"
#include "render/TextureCache.h"

namespace {

// Decides who frees a request whose download may still run: the widget (when the download is
// over) or the download thread (when the widget already let it go). Held only for flag flips.
std::mutex g_handOffLock;
std::atomic<int> g_liveRequests{0};

// Pairs with the release in StoreState, so a thread that reads kReady here also sees the image and
// data stored before it.
int32_t LoadState(const LoadRequest* r) { return __atomic_load_n(&r->state, __ATOMIC_ACQUIRE); }
void StoreState(LoadRequest* r, int32_t s) { __atomic_store_n(&r->state, s, __ATOMIC_RELEASE); }

bool HasPrefix(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// loadTexture's test.
bool IsUrlForLoad(const std::string& s) { return HasPrefix(s, "http:") || HasPrefix(s, "https:") || HasPrefix(s, "ftp:"); }
// update's test.
bool IsUrlForUpdate(const std::string& s) { return HasPrefix(s, "http:") || HasPrefix(s, "https://") || HasPrefix(s, "ftp://"); }

// The size includes the terminator and must be at least 1: with a 260-byte field, a 300-byte name
// keeps its first 259 bytes.
void CopyCut(char* dst, size_t size, const std::string& src) {
    const size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

bool InCache(const std::string& name) {
    return !name.empty() && engine::TextureCache::getInstance()->getTextureForKey(name) != nullptr;
}

}  // namespace

AnyImageView* AnyImageView::create() {
    auto* view = new AnyImageView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

AnyImageView::~AnyImageView() {
    unscheduleUpdate();
    std::lock_guard<std::mutex> lock(m_requestLock);
    AbandonCurrent();
}

int AnyImageView::LiveRequestCount() { return g_liveRequests.load(); }

LoadRequest* AnyImageView::NewRequest(const std::string& name, const std::string& placeholder, int32_t state) {
    // The zero fill leaves image and data null, so FreeRequest works on a record at whatever stage
    // its load ended.
    auto* r = static_cast<LoadRequest*>(std::calloc(1, sizeof(LoadRequest)));
    if (!r) return nullptr;
    CopyCut(r->name, sizeof(r->name), name);
    CopyCut(r->placeholder, sizeof(r->placeholder), placeholder);
    // A plain store is enough, as no other thread has the record yet.
    r->state = state;
    ++g_liveRequests;
    return r;
}

void AnyImageView::FreeRequest(LoadRequest* r) {
    if (!r) return;
    if (r->image) r->image->release();
    std::free(r->data);
    std::free(r);
    --g_liveRequests;
}

void AnyImageView::FinalCleanRoutine(LoadRequest* request) {
    FreeRequest(request);
}

void AnyImageView::AbandonCurrent() {
    LoadRequest* r = m_request;
    m_request = nullptr;
    if (!r) return;
    bool freeNow = false;
    {
        // The download thread reads the flag and publishes its state under this same lock. Either
        // it sees abandoned and frees the record, or the state is already final here and the
        // widget frees it, so exactly one side does.
        std::lock_guard<std::mutex> handOff(g_handOffLock);
        if (LoadState(r) == LoadRequest::kPending) r->abandoned = true;  // the download thread frees it
        else freeNow = true;
    }
    if (freeNow) FinalCleanRoutine(r);
}

void AnyImageView::loadTexture(std::string name, std::string placeholder) {
    // The two loaders called below take no lock themselves and overwrite m_request without freeing
    // it. They therefore run with this lock held and after the slot has been emptied.
    std::lock_guard<std::mutex> lock(m_requestLock);
    if (name.empty()) {
        // With both names empty the call changes nothing, and a load already running goes on.
        if (placeholder.empty()) return;
        AbandonCurrent();
        loadTextureLocal(placeholder, placeholder);
        return;
    }
    // A cached name gets a ready record even when it is a URL, so no download starts and the next
    // update shows it.
    if (InCache(name)) {
        AbandonCurrent();
        loadTextureLocal(name, placeholder);
        return;
    }
    if (m_request) {
        if (name != m_request->name) {
            AbandonCurrent();
        } else {
            const int32_t state = LoadState(m_request);
            // A repeated request for the same name starts no second download, and the record keeps
            // its first placeholder.
            if (state != LoadRequest::kFailed) return;  // that load goes on
            FreeRequest(m_request);                       // retry a failed one
        }
        m_request = nullptr;
    }
    if (IsUrlForLoad(name)) loadTextureRemote(name, placeholder);
    else loadTextureLocal(name, placeholder);
}

bool AnyImageView::loadTextureLocal(std::string name, std::string placeholder) {
    // A missing file still gets a record, marked failed, so update shows the placeholder along the
    // same path as for a failed download.
    const bool present = InCache(name) || !engine::FileUtils::getInstance()->fullPathForFilename(name).empty();
    LoadRequest* r = NewRequest(name, placeholder, present ? LoadRequest::kReady : LoadRequest::kFailed);
    if (!r) return false;
    m_request = r;
    scheduleUpdate();
    return true;
}

bool AnyImageView::loadTextureRemote(std::string url, std::string placeholder) {
    LoadRequest* r = NewRequest(url, placeholder, LoadRequest::kPending);
    if (!r) return false;
    try {
        // std::thread throws when no thread can be started. The record is still unshared then, so
        // it is freed here and the slot stays empty.
        std::thread(loadTextureRemoteInnerRoutine, r).detach();
    } catch (...) {
        FreeRequest(r);
        return false;
    }
    m_request = r;
    scheduleUpdate();
    return true;
}

void AnyImageView::loadTextureRemoteInnerRoutine(LoadRequest* request) {
    loadTextureRemoteInner(request);
}

engine::Image* AnyImageView::DecodeRemotePicture(const char* data, int length) {
    if (!data || length <= 0) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // The header tells the decoded size before anything is allocated: a small file can describe a
    // picture of hundreds of megabytes. A size that cannot be read is refused as well.
    int width = 0, height = 0;
    // The sides are tested one by one: 2048 x 2048 passes, while 4096 x 16 is refused although it
    // has far fewer pixels.
    if (!engine::Image::probeImageSize(bytes, size_t(length), &width, &height) || width <= 0 || height <= 0 ||
        width > kMaxRemoteSide || height > kMaxRemoteSide)
        return nullptr;
    auto* image = new (std::nothrow) engine::Image();
    if (!image) return nullptr;
    // The decoded size is tested again, in case the decoder's result differs from what the header
    // said.
    if (!image->initWithImageData(bytes, size_t(length)) || image->getWidth() > kMaxRemoteSide ||
        image->getHeight() > kMaxRemoteSide) {
        image->release();
        return nullptr;
    }
    return image;
}

void AnyImageView::loadTextureRemoteInner(LoadRequest* r) {
    char* data = nullptr;
    const int length = http_fetch(r->name, &data);
    // Decoded here, off the engine thread; the engine thread only turns the pixels into a texture.
    engine::Image* image = length > 0 ? DecodeRemotePicture(data, length) : nullptr;
    bool orphan = false;
    {
        std::lock_guard<std::mutex> handOff(g_handOffLock);
        // Read before the state is published: once it is, the widget may free the record at once.
        orphan = r->abandoned;
        if (image) {
            r->data = data;
            r->dataLength = length;
            r->dataLengthCopy = length;
            r->image = image;
            StoreState(r, LoadRequest::kReady);
        } else {
            // The record takes the bytes over only with a decoded image, so after a failed fetch
            // or decode they are freed here.
            std::free(data);
            StoreState(r, LoadRequest::kFailed);
        }
    }
    // Without the orphan flag the record belongs to the widget from StoreState on, and r must not
    // be touched here any more.
    if (orphan) FinalCleanRoutine(r);
}

void AnyImageView::ShowPicture(const std::string& name) {
    // Read before the base class loads the picture, which may replace the size with the picture's
    // own. A widget without a size yet keeps what that load gives it.
    const engine::Size size = getContentSize();
    const bool keepSize = size.width > 0 && size.height > 0;
    if (!engine::ui::ImageView::loadTexture(name)) return;
    if (keepSize) {
        ignoreContentAdaptWithSize(false);
        setContentSize(size);
    }
}

void AnyImageView::update(float) {
    std::lock_guard<std::mutex> lock(m_requestLock);
    LoadRequest* r = m_request;
    if (!r) {
        // Once a record has been freed, the next frame finds the slot empty and ends the per-frame
        // calls here.
        unscheduleUpdate();
        return;
    }
    const int32_t state = LoadState(r);
    if (state == LoadRequest::kPending) return;
    const std::string name = r->name;
    const std::string placeholder = r->placeholder;
    bool failed = state == LoadRequest::kFailed;
    if (!failed) {
        // True when addImage below cached a local file on an earlier frame, or when the same URL
        // was cached elsewhere during the download. In the second case the record's own decoded
        // image is just released.
        if (InCache(name)) {
            ShowPicture(name);
            FreeRequest(r);
            m_request = nullptr;
            return;
        }
        if (IsUrlForUpdate(name)) {
            // Decoded by the download thread: only the texture upload is left for this thread.
            if (r->image && engine::TextureCache::getInstance()->addImage(r->image, name)) {
                ShowPicture(name);
                FreeRequest(r);
                m_request = nullptr;
                return;
            }
            failed = true;
        } else {
            // Cached now, shown on the next update; a file that will not load counts as failed.
            if (engine::TextureCache::getInstance()->addImage(name)) return;
            // The first two failed tries wait for the next frame; the third makes 3 < 3 false and
            // the load counts as failed.
            if (++r->decodeTries < kMaxDecodeTries) return;
            failed = true;
        }
    }
    if (failed) {
        // A placeholder that is itself a URL is skipped, so a failed load does not lead to another
        // download.
        if (!placeholder.empty() && !IsUrlForUpdate(placeholder)) ShowPicture(placeholder);
        FreeRequest(r);
        m_request = nullptr;
    }
}
