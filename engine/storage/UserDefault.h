// Key-value store on SQLite: one file ("UserDefault.sqlite") in the data folder. Values are written
// at once. An error while writing deletes the backing file, so that the next start begins empty, and
// the store goes on with a fresh empty file (the value being written is lost). A file that cannot be
// read as a store when it is opened is treated the same way.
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
    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);
    // Values are written at once; flush exists for callers that expect it.
    void flush() {}
    // Number of times the backing file was deleted after an error since this instance opened.
    int getResetCount();

private:
    UserDefault();
    ~UserDefault();
    struct Impl;
    Impl* m_impl;  // owns its own mutex
};

}  // namespace engine
