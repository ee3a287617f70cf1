/*
 * Stores settings as key/value rows in an SQLite file, behind one shared instance. A getter or
 * setter locks the instance's mutex, has prepare() make the store ready if it is not yet, binds
 * its key to a prepared statement, steps it and resets it. The first getInstance() opens the file
 * in the data directory set by then, so the directory has to be chosen earlier. g_mutex covers the
 * instance and the directory, the mutex in Impl covers the connection.
 */
#include "storage/UserDefault.h"

#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <mutex>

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

}  // namespace

// The methods here don't lock: the public methods hold the mutex around them, and as it is not
// recursive, locking again inside would deadlock.
struct UserDefault::Impl {
    std::mutex mutex;  // guards every member below
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* getStmt = nullptr;
    sqlite3_stmt* setStmt = nullptr;
    sqlite3_stmt* deleteStmt = nullptr;
    bool ready = false;  // table made and statements prepared
    int resets = 0;
    int busyTimeoutMs = kDefaultBusyTimeoutMs;

    // Opens the file. Only a file that SQLite itself calls corrupt or not a database is deleted
    // and started over (once); a file that is merely locked by another process is left alone and
    // made ready at the next operation. Last resort is an in-memory store so that callers work.
    void open() {
        Check check = openAt(path);
        // Busy keeps the connection open without statements; lookup() and bindKey() call prepare()
        // again later.
        if (check == Check::Ok || check == Check::Busy) return;
        close();
        if (check == Check::Corrupt) {
            removeFiles();
            ++resets;
            // On the fresh file only Ok will do; any other result goes on to the in-memory store,
            // whose values are gone once it is closed.
            if (openAt(path) == Check::Ok) return;
            close();
        }
        openAt(":memory:");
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

    void removeFiles() {
        // The side files go too, since SQLite could otherwise apply an old journal to the new
        // database. A file that doesn't exist is no problem: unlink's result is ignored.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    }

    // Runs a bound write statement. A busy file (another process holds its lock past the busy
    // time-out) is tried again a few times; a write that still fails is reported, never answered
    // by deleting the store: what is stored stays as it was.
    bool runWrite(sqlite3_stmt* stmt) {
        int rc = SQLITE_ERROR;
        for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
            rc = sqlite3_step(stmt);
            // Reset ends the attempt and lets the statement be stepped again; it keeps the
            // bindings, so a retry writes the same key and value. Each attempt may wait for the
            // busy time-out, with the Impl mutex held throughout.
            sqlite3_reset(stmt);
            if (classify(rc) != Check::Busy) break;
        }
        sqlite3_clear_bindings(stmt);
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
        if (prepare() != Check::Ok) return nullptr;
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

}  // namespace engine
