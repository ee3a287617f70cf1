#include "storage/UserDefault.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "app/FileUtils.h"

namespace engine {

namespace {

std::mutex g_mutex;                // guards g_dataDirectory and g_instance
std::string g_dataDirectory;       // guarded by g_mutex; empty: current folder
UserDefault* g_instance = nullptr;  // guarded by g_mutex

std::string filePathFor(const std::string& dir) {
    if (dir.empty()) return UserDefault::kFileName;
    // Both "/data" and "/data/" give "/data/" followed by the file name.
    return (dir.back() == '/' ? dir : dir + "/") + UserDefault::kFileName;
}

// The value column has no declared type, so SQLite keeps integers as integers and text as text;
// the getters rely on this when they check the column type.
const char* const kCreateSql = "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";
const char* const kGetSql = "SELECT value FROM kv WHERE key = ?1";
const char* const kSetSql = "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)";
const char* const kDeleteSql = "DELETE FROM kv WHERE key = ?1";

const char* const kCompanions[] = {"-journal", "-wal", "-shm"};
const char* const kAsideMark = ".corrupt-";

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The files set aside from `path` (names only, companions left out) and the folder they are in.
std::vector<std::string> AsideNames(const std::string& path, std::string* folderOut) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kAsideMark;
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            bool companion = false;
            for (const char* suffix : kCompanions) companion = companion || EndsWith(name, suffix);
            if (!companion) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (folderOut) *folderOut = folder;
    return names;
}

// "<path>.corrupt-YYYYMMDD-HHMMSS" (local time); within one second "-002", "-003"... after the
// highest one there, so that the names always sort by age, also after older ones were removed.
std::string AsideName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + kAsideMark + stamp;
    const std::string baseName = base.substr(base.find_last_of('/') + 1);
    int highest = 0;  // 1: the plain name is taken
    for (const std::string& name : AsideNames(path, nullptr)) {
        if (name.compare(0, baseName.size(), baseName) != 0) continue;
        const std::string rest = name.substr(baseName.size());
        int n = rest.empty() ? 1 : (rest.size() == 4 && rest[0] == '-' ? std::atoi(rest.c_str() + 1) : 0);
        highest = std::max(highest, n);
    }
    if (highest == 0 && !Exists(base)) return base;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d", std::min(highest + 1, 999));
    return base + suffix;
}

// Removes all but the newest `keep` files set aside from `path` (the names sort by age).
void PruneAside(const std::string& path, int keep) {
    std::string folder;
    const std::vector<std::string> kept = AsideNames(path, &folder);
    for (size_t i = 0; i + keep < kept.size(); ++i) {
        const std::string old = folder + "/" + kept[i];
        ::unlink(old.c_str());
        for (const char* suffix : kCompanions) ::unlink((old + suffix).c_str());
    }
}

}  // namespace

struct UserDefault::Impl {
    std::mutex mutex;  // guards every member below
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* getStmt = nullptr;
    sqlite3_stmt* setStmt = nullptr;
    sqlite3_stmt* deleteStmt = nullptr;
    bool ready = false;  // table made and statements prepared
    bool persistent = true;  // false once the store fell back to memory
    int resets = 0;
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
    std::string keptAside;
    std::string lastError;

    // Opens the file. Only a file that SQLite itself calls corrupt or not a database is set aside
    // and started over (once); a file that is merely locked by another process is left alone and
    // made ready at the next operation. Last resort is an in-memory store so that callers work.
    void open() {
        Check check = openAt(path);
        if (check == Check::Ok || check == Check::Busy) return;
        noteError("the store could not be opened");
        close();
        if (check == Check::Corrupt) {
            if (setAside()) {
                ++resets;
                if (openAt(path) == Check::Ok) {
                    lastError.clear();
                    return;
                }
                noteError("a new store could not be made");
                close();
            }
        }
        persistent = false;
        openAt(":memory:");
    }

    // Records SQLite's own words for the last failure (the open or the write that just failed).
    void noteError(const char* what) {
        const char* detail = db ? sqlite3_errmsg(db) : nullptr;
        lastError = std::string(what) + (detail && *detail ? std::string(": ") + detail : std::string());
    }

    // Moves the corrupt file and its companions to a dated name beside it: stored data is not
    // deleted, and a damaged store can still be looked at or recovered by hand.
    bool setAside() {
        const std::string aside = AsideName(path);
        if (::rename(path.c_str(), aside.c_str()) != 0) {
            lastError = "the damaged store could not be set aside: " + std::string(std::strerror(errno));
            return false;
        }
        for (const char* suffix : kCompanions)
            if (Exists(path + suffix)) ::rename((path + suffix).c_str(), (aside + suffix).c_str());
        keptAside = aside;
        PruneAside(path, kKeptAside);
        return true;
    }

    enum class Check { Ok, Busy, Corrupt, Unusable };

    static Check classify(int rc) {
        // Extended result codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xff is 5, SQLITE_BUSY.
        switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: return Check::Ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Check::Busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return Check::Corrupt;
        default: return Check::Unusable;
        }
    }

    Check openAt(const std::string& where) {
        // NOMUTEX turns off SQLite's own locking of the connection, which makes holding the Impl
        // mutex a must.
        int rc = sqlite3_open_v2(where.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        // A failed open can still leave a handle in db; open() frees it through close().
        if (rc != SQLITE_OK) return Check::Unusable;
        sqlite3_extended_result_codes(db, 1);
        // Set before prepare(), so that its check already waits for another process's lock.
        sqlite3_busy_timeout(db, busyTimeoutMs);
        return prepare();
    }

    // The check at open (and again while a busy file is still not ready): the file reads as a
    // database whose pages are sound, then the table and statements.
    Check prepare() {
        if (ready) return Check::Ok;
        if (!db) return Check::Unusable;
        sqlite3_stmt* check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(check);
            if (rc == SQLITE_ROW) {
                const unsigned char* verdict = sqlite3_column_text(check, 0);
                // A sound file gives a single row, "ok"; otherwise the first row describes a
                // problem and is turned into SQLITE_CORRUPT. A step that fails keeps its own code,
                // so a lock is still classed as Busy and doesn't cost the file.
                rc = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
            }
        }
        sqlite3_finalize(check);
        Check result = classify(rc);
        if (result != Check::Ok) return result;
        rc = sqlite3_exec(db, kCreateSql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, kGetSql, -1, &getStmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, kSetSql, -1, &setStmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, kDeleteSql, -1, &deleteStmt, nullptr);
        if (rc != SQLITE_OK) {
            // Drops the statements that did get prepared, so that a later prepare() doesn't
            // overwrite and leak them.
            finalizeStatements();
            return classify(rc);
        }
        ready = true;
        return Check::Ok;
    }

    // Finalizing a null statement does nothing, so this works after a partial prepare and when
    // called twice.
    void finalizeStatements() {
        sqlite3_finalize(getStmt);
        sqlite3_finalize(setStmt);
        sqlite3_finalize(deleteStmt);
        getStmt = setStmt = deleteStmt = nullptr;
        ready = false;
    }

    void close() {
        finalizeStatements();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    // Runs a bound write statement. A busy file (another process holds its lock past the busy
    // time-out) is tried again a few times; a write that still fails is reported, never answered
    // by deleting the store: what is stored stays as it was.
    bool runWrite(sqlite3_stmt* stmt) {
        int rc = SQLITE_ERROR;
        for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
            rc = sqlite3_step(stmt);
            sqlite3_reset(stmt);
            if (classify(rc) != Check::Busy) break;
        }
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) noteError("a value could not be stored");
        return rc == SQLITE_DONE;
    }

    // Steps the lookup of `key`; the caller reads column 0 on SQLITE_ROW and then calls endRead().
    int lookup(const char* key) {
        if (prepare() != Check::Ok || sqlite3_bind_text(getStmt, 1, key, -1, SQLITE_TRANSIENT) != SQLITE_OK)
            return SQLITE_ERROR;
        return sqlite3_step(getStmt);
    }
    void endRead() {
        // The statement is null when prepare() has not succeeded. Otherwise the reset also ends
        // the read, which would keep a lock on the file.
        if (!getStmt) return;
        sqlite3_reset(getStmt);
        sqlite3_clear_bindings(getStmt);
    }

    // The write statement with its key bound, or null when the store is not ready (still busy).
    sqlite3_stmt* bindKey(sqlite3_stmt* Impl::*which, const char* key) {
        if (prepare() != Check::Ok) {
            noteError("the store is not ready");
            return nullptr;
        }
        sqlite3_stmt* stmt = this->*which;
        return sqlite3_bind_text(stmt, 1, key, -1, SQLITE_TRANSIENT) == SQLITE_OK ? stmt : nullptr;
    }

    bool setInteger(const char* key, long long value) {
        sqlite3_stmt* stmt = bindKey(&Impl::setStmt, key);
        if (!stmt) return false;
        if (sqlite3_bind_int64(stmt, 2, value) != SQLITE_OK) {
            sqlite3_clear_bindings(stmt);
            return false;
        }
        return runWrite(stmt);
    }

    bool getInteger(const char* key, long long& out) {
        bool found = false;
        // A value stored as text is not converted: it counts as not found, and out stays
        // untouched.
        if (lookup(key) == SQLITE_ROW && sqlite3_column_type(getStmt, 0) == SQLITE_INTEGER) {
            out = sqlite3_column_int64(getStmt, 0);
            found = true;
        }
        endRead();
        return found;
    }
};

UserDefault::UserDefault() : m_impl(new Impl) {}

UserDefault::~UserDefault() {
    m_impl->close();
    delete m_impl;
}

UserDefault* UserDefault::getInstance() {
    // Held until the store is open, so a second thread waits and never gets a half-opened
    // instance.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_instance) {
        auto* ud = new UserDefault();
        if (!g_dataDirectory.empty()) FileUtils::getInstance()->createDirectory(g_dataDirectory);
        ud->m_impl->path = filePathFor(g_dataDirectory);
        ud->m_impl->open();
        g_instance = ud;
    }
    return g_instance;
}

// Pointers handed out by getInstance() are invalid afterwards; the next getInstance() opens the
// store anew.
void UserDefault::destroyInstance() {
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_instance;
    g_instance = nullptr;
}

// An instance that is already open keeps its file, while getFilePath() follows the new directory
// at once.
void UserDefault::setDataDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dataDirectory = dir;
}

std::string UserDefault::getDataDirectory() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_dataDirectory;
}

std::string UserDefault::getFilePath() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return filePathFor(g_dataDirectory);
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
    if (!key) return defaultValue;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    long long v = 0;
    return m_impl->getInteger(key, v) ? v != 0 : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
    if (!key) return defaultValue;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    long long v = 0;
    // A stored 3000000000 doesn't fit an int and gives the default instead of a truncated number.
    if (!m_impl->getInteger(key, v) || v < INT_MIN || v > INT_MAX) return defaultValue;
    return static_cast<int>(v);
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    if (!key) return defaultValue;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    std::string result = defaultValue;
    if (m_impl->lookup(key) == SQLITE_ROW && sqlite3_column_type(m_impl->getStmt, 0) == SQLITE_TEXT) {
        sqlite3_stmt* st = m_impl->getStmt;
        const unsigned char* text = sqlite3_column_text(st, 0);
        // The byte count is asked for after the text, as it refers to the converted form, and it
        // preserves embedded zero bytes. The copy must be made before endRead(), which invalidates
        // the pointer.
        int n = sqlite3_column_bytes(st, 0);
        result.assign(text ? reinterpret_cast<const char*>(text) : "", text ? static_cast<size_t>(n) : 0);
    }
    m_impl->endRead();
    return result;
}

bool UserDefault::setBoolForKey(const char* key, bool value) {
    if (!key) return false;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Stored as an integer, so getIntegerForKey() reads true as 1, and getBoolForKey() takes any
    // non-zero integer as true.
    return m_impl->setInteger(key, value ? 1 : 0);
}

bool UserDefault::setIntegerForKey(const char* key, int value) {
    if (!key) return false;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->setInteger(key, value);
}

bool UserDefault::setStringForKey(const char* key, const std::string& value) {
    if (!key) return false;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    sqlite3_stmt* st = m_impl->bindKey(&Impl::setStmt, key);
    if (!st) return false;
    if (sqlite3_bind_text64(st, 2, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        sqlite3_clear_bindings(st);
        return false;
    }
    return m_impl->runWrite(st);
}

// Deleting a key that isn't stored succeeds too: the statement finishes with SQLITE_DONE without
// touching a row.
bool UserDefault::deleteValueForKey(const char* key) {
    if (!key) return false;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    sqlite3_stmt* st = m_impl->bindKey(&Impl::deleteStmt, key);
    return st && m_impl->runWrite(st);
}

void UserDefault::setBusyTimeoutMs(int milliseconds) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // SQLite takes zero or less as no waiting at all, so the smallest value is 1.
    m_impl->busyTimeoutMs = milliseconds > 0 ? milliseconds : 1;
    if (m_impl->db) sqlite3_busy_timeout(m_impl->db, m_impl->busyTimeoutMs);
}

// Counts deletions of a corrupt file by this instance; as open() runs once per instance, it is 0
// or 1.
int UserDefault::getResetCount() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->resets;
}

std::string UserDefault::getKeptAsidePath() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->keptAside;
}

bool UserDefault::isPersistent() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->persistent;
}

std::string UserDefault::getLastError() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->lastError;
}

}  // namespace engine
