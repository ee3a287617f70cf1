// Open TrueType fonts, shared by (file, size), and the folders system font names are looked up in.
// A font name with an extension (".ttf", ".otf", ".ttc") is a file, found through the resource search
// paths first and then in the font folders; any other name is a family ("DejaVuSans", "Arial") that
// is looked up as "<name>.ttf" in the font folders and falls back to the default font. Font folders,
// in order: those set here, the colon-separated ENGINE_FONT_PATH environment variable, the system's
// standard font folders. Main-thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontCache {
public:
    static FontCache* getInstance();

    // Puts `folder` in front of the font folders (the settable font folder).
    void setFontFolder(const std::string& folder);
    void addFontFolder(const std::string& folder);
    std::vector<std::string> getFontFolders() const;
    // The file used when a family is not found.
    void setDefaultFontFile(const std::string& fileName) { m_defaultFont = fileName; }
    const std::string& getDefaultFontFile() const { return m_defaultFont; }

    // Full path of the font for a file or family name; empty when nothing usable is found. With
    // `fallback`, a name that is not found resolves to the default font.
    std::string resolveFontFile(const std::string& fontName, bool fallback = true) const;
    // The open font (size in points, 1..kMaxFontSize); null when the file cannot be opened.
    TTF_Font* getFont(const std::string& fontFile, int size);
    size_t getOpenFontCount() const { return m_fonts.size(); }
    // Closes every font (their handles become invalid).
    void clear();

    static constexpr int kMaxFontSize = 512;

private:
    FontCache() = default;
    std::string findInFolders(const std::string& fileName) const;

    std::vector<std::string> m_folders;  // set by the application, searched first
    std::string m_defaultFont = "DejaVuSans.ttf";
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;  // full path and size -> open font
};

}  // namespace engine
