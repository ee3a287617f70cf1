// File utilities with search paths: a relative file name is looked up under each search path in
// order, then under the resource root. Relative search paths are resolved against the resource root.
// Safe to call from any thread (one internal mutex guards the configuration).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    // Whole-file reads refuse files larger than this rather than allocate without bound.
    static constexpr size_t kMaxReadSize = 64u * 1024u * 1024u;

    static FileUtils* getInstance();
    static void destroyInstance();

    // Adds a folder to look files up in; `front` puts it before the others.
    void addSearchPath(const std::string& path, bool front = false);
    void setSearchPaths(const std::vector<std::string>& paths);
    // As given (relative ones are resolved at lookup time).
    std::vector<std::string> getSearchPaths() const;
    // Base folder that relative search paths and names are resolved against (default: current folder).
    void setResourceRoot(const std::string& root);
    std::string getResourceRoot() const;

    // Full path of an existing regular file found through the search paths; empty when not found.
    // An absolute name is returned as is when the file exists.
    std::string fullPathForFilename(const std::string& filename) const;
    // `filename` placed in the folder of `relativeFile` (the part up to its last '/'); an absolute
    // `filename` is returned unchanged. No lookup is made: pass the result to the other operations.
    std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) const;
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    // Whole file through the search paths into `out`. False when missing, unreadable, not a regular
    // file or larger than kMaxReadSize (out is then empty).
    bool readFile(const std::string& filename, std::vector<unsigned char>& out) const;
    // Whole file through the search paths; empty when missing, unreadable or too large.
    std::string getStringFromFile(const std::string& filename) const;
    std::vector<unsigned char> getDataFromFile(const std::string& filename) const;

    // Writes a whole file at `path` (as given, not looked up), creating its folder when needed. The
    // data goes to a temporary file first and replaces `path` only when completely written.
    bool writeDataToFile(const std::string& path, const void* data, size_t size) const;
    bool writeStringToFile(const std::string& path, const std::string& text) const {
        return writeDataToFile(path, text.data(), text.size());
    }
    // Creates the folder and its missing parents; true when it exists afterwards.
    bool createDirectory(const std::string& path) const;
    bool removeFile(const std::string& path) const;

    // Folder for data the app writes (store, downloads); ends with '/'. Default "./".
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

private:
    FileUtils() = default;
    std::string resolveSearchPath(const std::string& path) const;  // caller holds m_mutex

    mutable std::mutex m_mutex;              // guards the three members below
    std::vector<std::string> m_searchPaths;  // guarded by m_mutex
    std::string m_root;                      // guarded by m_mutex
    std::string m_writablePath = "./";       // guarded by m_mutex
};

}  // namespace engine
