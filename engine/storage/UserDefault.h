// Key-value store on SQLite: one file ("UserDefault.sqlite") in the data folder. Values are written
// at once. The file is checked when it is opened: one that SQLite finds corrupt or not a database
// is never deleted: it is kept aside under a dated name ("UserDefault.sqlite.corrupt-YYYYMMDD-
// HHMMSS", the newest kKeptAside of them stay) and the store starts over empty. A write that fails (another process holding the
// file's lock past the busy time-out, even after a few attempts; a full disk) is reported as failed
// and leaves every stored value as it was; a file that is busy at open is used once it is free.
// Thread-safe: every operation takes one internal mutex; getInstance/destroyInstance take another.
#pragma once

#include <string>

namespace engine {

class UserDefault {
public:
    static constexpr const char* kFileName = "UserDefault.sqlite";

    static UserDefault* getInstance();
    // Closes the store. No other thread may be inside the store while it is destroyed.
    static void destroyInstance();
    // Folder of the store file (created when missing). Takes effect at the next getInstance() that
    // opens the store, so call it before the first use (default: current folder).
    static void setDataDirectory(const std::string& dir);
    static std::string getDataDirectory();
    // Path of the store file for the current data folder.
    static std::string getFilePath();

    // Integers and bools share one storage type: an integer reads as a bool (non-zero is true) and
    // a bool as 0 or 1. A missing key, a null key or a value stored as the other kind (text versus
    // number) reads as the default.
    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = "");
    // True when the value is stored; false for a null key or a write that failed.
    bool setBoolForKey(const char* key, bool value);
    bool setIntegerForKey(const char* key, int value);
    bool setStringForKey(const char* key, const std::string& value);
    bool deleteValueForKey(const char* key);
    // Values are written at once; flush exists for callers that expect it.
    void flush() {}
    // Number of times a corrupt backing file was set aside since this instance opened.
    int getResetCount();
    // Where the last corrupt file was kept ("" when none was, or it could not be moved).
    std::string getKeptAsidePath();
    // False when the store lives in memory only (the file could not be opened or made): its values
    // are lost at exit.
    bool isPersistent();
    // Why the store is not persistent or the last write failed, in words ("" when nothing failed).
    std::string getLastError();

    // Corrupt files kept aside at most; older ones are removed when a newer one is set aside.
    static constexpr int kKeptAside = 3;

    // How long one write waits for another process's lock before it is tried again.
    static constexpr int kDefaultBusyTimeoutMs = 1000;
    // Attempts of one write against a busy file before it is reported as failed.
    static constexpr int kWriteAttempts = 3;
    // Tests shorten the wait.
    void setBusyTimeoutMs(int milliseconds);

private:
    UserDefault();
    ~UserDefault();
    struct Impl;
    Impl* m_impl;  // owns its own mutex
};

}  // namespace engine
