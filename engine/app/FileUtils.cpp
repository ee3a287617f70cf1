/*
 * Turns file names into paths of existing regular files and reads, writes, creates and removes
 * files through stdio and POSIX calls. Reads pass through fullPathForFilename, which tries the
 * configured folders in order, while writing, removing and creating folders use the path exactly
 * as given. The configuration is shared under m_mutex, which is held only to copy or change
 * strings and not during disk access. The single instance has its own mutex.
 */
#include "app/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace engine {

namespace {

std::mutex g_instanceMutex;            // guards g_instance
std::unique_ptr<FileUtils> g_instance;  // guarded by g_instanceMutex

bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty path stays empty, since adding a slash would turn it into the filesystem root.
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return withTrailingSlash(folder) + name;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // The pointer handed out stays owned by g_instance, so destroyInstance leaves earlier copies
    // dangling; the next call here builds a new object with default paths.
    if (!g_instance) g_instance.reset(new FileUtils());
    return g_instance.get();
}

void FileUtils::destroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_instance.reset();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A path already listed keeps its position, even when `front` is set.
    for (const auto& p : m_searchPaths)
        if (p == path) return;
    if (front)
        m_searchPaths.insert(m_searchPaths.begin(), path);
    else
        m_searchPaths.push_back(path);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_searchPaths = paths;
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searchPaths;
}

void FileUtils::setResourceRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = root;
}

std::string FileUtils::getResourceRoot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_root;
}

// Reads m_root directly because the caller already holds the non-recursive m_mutex; calling
// getResourceRoot here would lock it twice. With root "/res", "hd" becomes "/res/hd" and an empty
// path becomes "/res/".
std::string FileUtils::resolveSearchPath(const std::string& path) const {
    if (isAbsolutePath(path) || m_root.empty()) return path;
    return joinPath(m_root, path);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return {};
    if (isAbsolutePath(filename)) return isRegularFile(filename) ? filename : std::string();

    // Candidates are collected under the lock and tested after it is released, so slow disk checks
    // don't block other threads. With root "/res", search path "hd" and name "a.png", the order is
    // "/res/hd/a.png", then "/res/a.png".
    std::vector<std::string> candidates;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& p : m_searchPaths) candidates.push_back(joinPath(resolveSearchPath(p), filename));
        candidates.push_back(m_root.empty() ? filename : joinPath(m_root, filename));
    }
    for (const auto& c : candidates)
        if (isRegularFile(c)) return c;
    return {};
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename,
                                                const std::string& relativeFile) const {
    if (isAbsolutePath(filename)) return filename;
    size_t slash = relativeFile.rfind('/');
    if (slash == std::string::npos) return filename;
    // The slash is kept: "a.png" beside "ui/menu.plist" gives "ui/a.png".
    return relativeFile.substr(0, slash + 1) + filename;
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::readFile(const std::string& filename, std::vector<unsigned char>& out) const {
    out.clear();
    std::string path = fullPathForFilename(filename);
    if (path.empty()) return false;

    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    // Checks the opened file rather than the path, which may point to something else since the
    // lookup. The negative test must come before the cast to unsigned.
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long long>(st.st_size) > kMaxReadSize) {
        std::fclose(f);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    // An empty file skips fread and still counts as a successful read with no bytes.
    size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    // The file may have changed size since fstat: accept a shorter read, never read past the cap.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        out.clear();
        return false;
    }
    out.resize(got);
    return true;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::vector<unsigned char> data;
    if (!readFile(filename, data)) return {};
    // Built from the byte range, so embedded zero bytes are kept.
    return std::string(data.begin(), data.end());
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename) const {
    std::vector<unsigned char> data;
    readFile(filename, data);
    return data;
}

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    if (isDirectoryExist(path)) return true;
    // Create each missing component from the top down.
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading '/'. For "a/b/c" the parts are "a", "a/b"
        // and, once find returns npos, the whole path, which ends the loop.
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (part.empty() || isDirectoryExist(part)) continue;
        // EEXIST is tolerated because another thread or process may create the folder after the
        // check above; the final test still rejects a non-directory of that name.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return isDirectoryExist(path);
}

bool FileUtils::writeDataToFile(const std::string& path, const void* data, size_t size) const {
    if (path.empty() || path.back() == '/' || (size > 0 && !data)) return false;
    size_t slash = path.rfind('/');
    // A slash at index 0, as in "/a.txt", means the folder is the root, which needs no creating.
    if (slash != std::string::npos && slash > 0 && !createDirectory(path.substr(0, slash))) return false;

    // The temporary file sits in the same folder, so the rename stays on one filesystem and
    // readers see either the old or the new content.
    std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // Buffered data may fail to reach the file only at flush or close. Both calls stand left of &&
    // so that they run even after an earlier failure.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool FileUtils::removeFile(const std::string& path) const {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

std::string FileUtils::getWritablePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writablePath;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The trailing slash lets callers append a file name directly.
    m_writablePath = path.empty() ? std::string("./") : withTrailingSlash(path);
}

}  // namespace engine
