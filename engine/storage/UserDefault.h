// Key-value store on SQLite: one file in the data folder. An error while writing deletes the
// backing file so that the next start begins empty. Thread-safe (one internal mutex).
#pragma once

#include <string>

namespace engine {

class UserDefault {
public:
    static UserDefault* getInstance();
    static void destroyInstance();
    // Folder of the store file; call before the first getInstance() (default: current folder).
    static void setDataDirectory(const std::string& dir);
    static const std::string& getDataDirectory();
    static std::string getFilePath();

    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = "");
    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);
    // Values are written at once; flush exists for callers that expect it.
    void flush() {}

private:
    UserDefault();
    ~UserDefault();
    struct Impl;
    Impl* m_impl;
};

}  // namespace engine
