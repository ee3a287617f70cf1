/*
 * Finds font files by name and keeps opened fonts for reuse. resolveFontFile turns a font name
 * into a path, searching the folders listed by getFontFolders, and getFont opens that path at a
 * given size or returns the font already held. The folder list is rebuilt on every search, so
 * added folders and environment changes count at once. Fonts stay open until clear.
 */
#include "render/FontCache.h"

#include <SDL_ttf.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "app/FileUtils.h"

namespace engine {

namespace {
// Where Debian and most Linux systems keep their fonts; searched after the application's folders.
const char* const kSystemFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype",
    "/usr/local/share/fonts",
    "/usr/share/fonts",
};

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Case is ignored, so "Title.TTF" counts as a file name. "Title.v2" does not, and resolveFontFile
// treats it as a family name.
bool hasFontExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    // tolower is undefined for negative values, which a plain char can hold in non-ASCII names;
    // hence the cast.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

FontCache* FontCache::getInstance() {
    static FontCache* cache = new FontCache();  // lives for the process
    return cache;
}

// The new folder goes ahead of those already present, which stay in the list.
void FontCache::setFontFolder(const std::string& folder) {
    if (folder.empty()) return;
    m_folders.insert(m_folders.begin(), folder);
}

void FontCache::addFontFolder(const std::string& folder) {
    if (!folder.empty()) m_folders.push_back(folder);
}

// Search order: the registered folders, the environment list, then the system folders. Empty items
// are skipped, so "/a::/b" adds just "/a" and "/b".
std::vector<std::string> FontCache::getFontFolders() const {
    std::vector<std::string> folders = m_folders;
    if (const char* env = std::getenv("ENGINE_FONT_PATH")) {
        std::string list(env);
        size_t start = 0;
        while (start <= list.size()) {
            const size_t colon = list.find(':', start);
            const std::string item = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!item.empty()) folders.push_back(item);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    for (const char* folder : kSystemFontFolders) folders.emplace_back(folder);
    return folders;
}

std::string FontCache::findInFolders(const std::string& fileName) const {
    // Any name containing ".." finds nothing, even "a..b.ttf".
    if (fileName.empty() || fileName.find("..") != std::string::npos) return {};
    for (const std::string& folder : getFontFolders()) {
        const std::string candidate = folder + "/" + fileName;
        if (isRegularFile(candidate)) return candidate;
    }
    return {};
}

// A file name is tried through FileUtils as given, then by its last path component in the font
// folders. A family name loses its spaces and gains an extension: "DejaVu Sans" is looked up as
// "DejaVuSans.ttf". The result is empty if nothing matches, including the default font when
// fallback is set.
std::string FontCache::resolveFontFile(const std::string& fontName, bool fallback) const {
    if (hasFontExtension(fontName)) {
        const std::string found = FileUtils::getInstance()->fullPathForFilename(fontName);
        if (!found.empty()) return found;
        const std::string inFolders = findInFolders(baseName(fontName));
        if (!inFolders.empty()) return inFolders;
    } else if (!fontName.empty()) {
        std::string compact;
        for (char c : fontName)
            if (c != ' ') compact += c;
        const std::string family = findInFolders(compact + ".ttf");
        if (!family.empty()) return family;
    }
    return fallback ? findInFolders(m_defaultFont) : std::string();
}

// The cache owns the returned font, so callers must not close it. Size is part of the key: one
// file at 12 and 24 gives two entries. Failures are not stored, so a later call tries again.
TTF_Font* FontCache::getFont(const std::string& fontFile, int size) {
    if (fontFile.empty() || size < 1 || size > kMaxFontSize) return nullptr;
    const auto key = std::make_pair(fontFile, size);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    TTF_Font* font = TTF_OpenFont(fontFile.c_str(), size);
    if (!font) return nullptr;
    m_fonts[key] = font;
    return font;
}

// Every pointer handed out by getFont dangles after this. It must run while SDL_ttf is still
// initialised.
void FontCache::clear() {
    for (auto& entry : m_fonts) TTF_CloseFont(entry.second);
    m_fonts.clear();
}

}  // namespace engine
