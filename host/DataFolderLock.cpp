/*
 * Keeps two clients from sharing a data folder by holding an exclusive flock on a file inside it.
 * The open descriptor in m_fd carries the lock, from a successful Acquire until the destructor
 * closes it.
 */
#include "DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

DataFolderLock::~DataFolderLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing lets the lock go
}

bool DataFolderLock::Acquire(const std::string& folder, std::string* error) {
    // A repeated call on an object that holds the lock succeeds without looking at the folder.
    if (m_fd >= 0) return true;
    std::string path = folder.empty() ? std::string(kFileName)
                                      : (folder.back() == '/' ? folder : folder + "/") + kFileName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot use the data folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting for its owner to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        const int cause = errno;
        m_heldByAnother = true;
        ::close(fd);
        if (error) {
            if (cause == EWOULDBLOCK)
                *error = "another arena-client is already running with the data folder " + folder +
                         "; close it first or start this one with another --data folder";
            else
                *error = "cannot lock the data folder " + folder + ": " + std::strerror(cause);
        }
        return false;
    }
    m_fd = fd;
    return true;
}

}  // namespace host
