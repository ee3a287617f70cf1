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
    return (dir.back() == '/' ? dir : dir + "/") + UserDefault::kFileName;
}

const char* const kCreateSql = "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";
const char* const kGetSql = "SELECT value FROM kv WHERE key = ?1";
const char* const kSetSql = "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)";
const char* const kDeleteSql = "DELETE FROM kv WHERE key = ?1";

}  // namespace

struct UserDefault::Impl {
    std::mutex mutex;  // guards every member below
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* getStmt = nullptr;
    sqlite3_stmt* setStmt = nullptr;
    sqlite3_stmt* deleteStmt = nullptr;
    int resets = 0;

    // Opens the file and prepares the statements; on a file that is not a usable store, deletes it
    // and starts over once; last resort is an in-memory store so that callers keep working.
    void open() {
        if (openAt(path)) return;
        close();
        removeFiles();
        ++resets;
        if (openAt(path)) return;
        close();
        openAt(":memory:");
    }

    bool openAt(const std::string& where) {
        if (sqlite3_open_v2(where.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, 1000);
        return sqlite3_exec(db, kCreateSql, nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, kGetSql, -1, &getStmt, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, kSetSql, -1, &setStmt, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, kDeleteSql, -1, &deleteStmt, nullptr) == SQLITE_OK;
    }

    void close() {
        sqlite3_finalize(getStmt);
        sqlite3_finalize(setStmt);
        sqlite3_finalize(deleteStmt);
        getStmt = setStmt = deleteStmt = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    void removeFiles() {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    }

    // A failed write: the file can no longer be trusted. Delete it and go on with an empty store.
    void resetAfterWriteError() {
        close();
        removeFiles();
        ++resets;
        open();
    }

    // Runs a bound write statement; on failure resets the store.
    void runWrite(sqlite3_stmt* stmt) {
        int rc = stmt ? sqlite3_step(stmt) : SQLITE_ERROR;
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
        if (rc != SQLITE_DONE) resetAfterWriteError();
    }

    // Steps the lookup of `key`; the caller reads column 0 on SQLITE_ROW and then calls endRead().
    int lookup(const char* key) {
        if (!getStmt || sqlite3_bind_text(getStmt, 1, key, -1, SQLITE_TRANSIENT) != SQLITE_OK) return SQLITE_ERROR;
        return sqlite3_step(getStmt);
    }
    void endRead() {
        sqlite3_reset(getStmt);
        sqlite3_clear_bindings(getStmt);
    }

    bool bindKey(sqlite3_stmt* stmt, const char* key) {
        return stmt && sqlite3_bind_text(stmt, 1, key, -1, SQLITE_TRANSIENT) == SQLITE_OK;
    }

    void setInteger(const char* key, long long value) {
        if (!bindKey(setStmt, key) || sqlite3_bind_int64(setStmt, 2, value) != SQLITE_OK) {
            if (setStmt) sqlite3_clear_bindings(setStmt);
            return;
        }
        runWrite(setStmt);
    }

    bool getInteger(const char* key, long long& out) {
        bool found = false;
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

void UserDefault::destroyInstance() {
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_instance;
    g_instance = nullptr;
}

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
    if (!m_impl->getInteger(key, v) || v < INT_MIN || v > INT_MAX) return defaultValue;
    return static_cast<int>(v);
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    if (!key) return defaultValue;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    std::string result = defaultValue;
    sqlite3_stmt* st = m_impl->getStmt;
    if (m_impl->lookup(key) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        int n = sqlite3_column_bytes(st, 0);
        result.assign(text ? reinterpret_cast<const char*>(text) : "", text ? static_cast<size_t>(n) : 0);
    }
    m_impl->endRead();
    return result;
}

void UserDefault::setBoolForKey(const char* key, bool value) {
    if (!key) return;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->setInteger(key, value ? 1 : 0);
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    if (!key) return;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->setInteger(key, value);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
    if (!key) return;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    sqlite3_stmt* st = m_impl->setStmt;
    if (!m_impl->bindKey(st, key) ||
        sqlite3_bind_text64(st, 2, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        if (st) sqlite3_clear_bindings(st);
        return;
    }
    m_impl->runWrite(st);
}

void UserDefault::deleteValueForKey(const char* key) {
    if (!key) return;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->bindKey(m_impl->deleteStmt, key)) return;
    m_impl->runWrite(m_impl->deleteStmt);
}

int UserDefault::getResetCount() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->resets;
}

}  // namespace engine
