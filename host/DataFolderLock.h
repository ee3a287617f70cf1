// One client per data folder: two clients on one folder would write one store and one downloads
// folder at the same time. The lock is an advisory lock on a file in the folder, held for the
// process's life and let go by the system when the process ends, however it ends.
#pragma once

#include <string>

namespace host {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "arena-client.lock";

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // False, with a sentence for the user in *error, when another client holds the folder or the
    // lock file cannot be made.
    bool Acquire(const std::string& folder, std::string* error);
    // After a failed Acquire: false only when the lock file could not be made (a folder that takes
    // no writes), true when the lock could not be taken (another client holds it).
    bool HeldByAnother() const { return m_heldByAnother; }

private:
    int m_fd = -1;  // the open lock file; owner thread only
    bool m_heldByAnother = false;  // owner thread only
};

}  // namespace host
