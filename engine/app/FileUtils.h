// File utilities with search paths: a relative file name is looked up under each search path in
// order, then as given.
#pragma once

#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();

    void addSearchPath(const std::string& path, bool front = false);
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
    // Base folder that relative search paths are resolved against (default: current folder).
    void setResourceRoot(const std::string& root);
    const std::string& getResourceRoot() const { return m_root; }

    // Full path of an existing file found through the search paths; empty when not found.
    std::string fullPathForFilename(const std::string& filename) const;
    // Full path of `filename` relative to the folder of `relativeFile`.
    std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) const;
    bool isFileExist(const std::string& filename) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }
    // Whole file through the search paths; empty when missing or unreadable.
    std::string getStringFromFile(const std::string& filename) const;
    std::vector<unsigned char> getDataFromFile(const std::string& filename) const;
    // Writes a whole file (creating the folder when needed).
    bool writeDataToFile(const std::string& path, const void* data, size_t size) const;
    bool createDirectory(const std::string& path) const;
    const std::string& getWritablePath() const;
    void setWritablePath(const std::string& path);

private:
    std::vector<std::string> m_searchPaths;
    std::string m_root;
    std::string m_writablePath;
};

}  // namespace engine
