#include "AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {

namespace {

std::string Reason(const char* step, int cause) { return std::string(step) + ": " + std::strerror(cause); }

bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = Reason("cannot create the file", errno);
        return false;
    }
    bool ok = WriteAll(fd, content);
    int cause = ok ? 0 : errno;
    const char* step = "cannot write the file";
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        cause = errno;
        step = "cannot flush the file to the disk";
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
        step = "cannot write the file";
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        cause = errno;
        step = "cannot replace the file";
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (error) *error = Reason(step, cause);
        return false;
    }
    // The rename lives in the folder: flush it too (best effort; some file systems refuse).
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* content, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = Reason("cannot open the file", errno);
        return false;
    }
    std::string text;
    char buffer[512];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = Reason("cannot read the file", errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            if (error) *error = "the file is larger than expected";
            ok = false;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (ok && content) *content = text;
    return ok;
}

}  // namespace shell
