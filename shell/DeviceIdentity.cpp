#include "DeviceIdentity.h"

#include "AtomicFile.h"
#include "DeviceFacts.h"
#include "FixedText.h"
#include "storage/UserDefault.h"

namespace shell {

namespace {

constexpr const char* kKey = "deviceuuid";
constexpr size_t kMaxSideCopyBytes = 4096;  // a bigger file is not a side copy of ours

IdentityOutcome g_current;  // main thread only

std::string SideCopyPath(const std::string& folder) {
    if (folder.empty()) return kSideCopyName;
    return (folder.back() == '/' ? folder : folder + "/") + kSideCopyName;
}

// The side copy's identifier, or "" when there is no usable one.
std::string ReadSideCopy(const std::string& folder) {
    std::string content, id;
    if (!ReadSmallFile(SideCopyPath(folder), kMaxSideCopyBytes, &content) || !ParseSideCopy(content, &id)) return "";
    return id;
}

// Stores `id` wherever it is missing (the store first: see the header for why), then hands it over,
// or, for a fresh one stored nowhere, keeps it pending and hands nothing over.
void Settle(IdentityOutcome* out, const std::string& id, const std::string& storeId, const std::string& sideId) {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    const bool persistent = store->isPersistent();
    out->storeError.clear();
    out->sideCopyError.clear();
    if (storeId == id && persistent) {
        out->inStore = true;
    } else {
        const bool written = store->setStringForKey(kKey, id);
        out->inStore = written && persistent;
        if (!out->inStore) {
            out->storeError = store->getLastError();
            if (out->storeError.empty()) out->storeError = "the store cannot be written";
        }
    }
    if (sideId == id) {
        out->inSideCopy = true;
    } else {
        out->inSideCopy = WriteFileAtomically(SideCopyPath(out->folder), id + "\n", &out->sideCopyError);
    }
    if (out->source == IdentitySource::Fresh && !out->Saved()) {
        // Never used before it is stored: a run on an identifier that dies with the process would
        // be a new player on every start.
        store->deleteValueForKey(kKey);
        out->pendingId = id;
        out->id.clear();
        g_deviceuuid[0] = '\0';
        return;
    }
    out->pendingId.clear();
    out->id = id;
    CopyFixedText(g_deviceuuid, id.c_str());
}

}  // namespace

bool ParseSideCopy(const std::string& content, std::string* id) {
    std::string text = content;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty() || text.size() > kMaxDeviceIdLength) return false;
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f) return false;
    if (id) *id = text;
    return true;
}

IdentityOutcome KeepDeviceIdentity(const std::string& given, const std::string& fresh) {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    IdentityOutcome out;
    out.folder = engine::UserDefault::getDataDirectory();
    out.storeReset = store->getResetCount() > 0;
    out.keptAside = store->getKeptAsidePath();
    const std::string storeId = store->getStringForKey(kKey, "");
    const std::string sideId = ReadSideCopy(out.folder);
    std::string id;
    if (!given.empty()) {
        out.source = IdentitySource::Given;
        id = given;
    } else if (!storeId.empty()) {
        out.source = IdentitySource::Store;
        id = storeId;
    } else if (!sideId.empty()) {
        out.source = IdentitySource::SideCopy;
        id = sideId;
    } else {
        out.source = IdentitySource::Fresh;
        id = fresh;
    }
    out.sideCopyReplaced = !sideId.empty() && sideId != id;
    Settle(&out, id, storeId, sideId);
    g_current = out;
    return out;
}

IdentityOutcome RetryKeepDeviceIdentity() {
    if (!g_current.Unsaved()) return g_current;
    if (!engine::UserDefault::getInstance()->isPersistent()) {
        // The store fell back to memory at open: open the file again now that it may work.
        engine::UserDefault::destroyInstance();
        engine::UserDefault::getInstance();
    }
    IdentityOutcome out = g_current;
    const std::string pending = out.pendingId;  // Settle clears it
    Settle(&out, pending, "", ReadSideCopy(out.folder));
    g_current = out;
    return out;
}

const IdentityOutcome& CurrentIdentity() { return g_current; }

std::string IdentityFailureReason(const IdentityOutcome& outcome) {
    if (!outcome.sideCopyError.empty()) return outcome.sideCopyError;
    return outcome.storeError;
}

}  // namespace shell
