// Reads a string table ("string" elements with a "name" attribute, as in Android resources) into a
// dictionary from key to text. Used for the localised strings (string/strings.xml) and the build
// version table (version/version.xml). Nothing is cached: each lookup site parses anew.
#pragma once

#include <map>
#include <string>

#include "app/SAXParser.h"
#include "base/Ref.h"

namespace shell {

// The text of `key` in the string table, or "" when the table or the key is missing. Any thread
// (the parser it makes is not handed to the autorelease pool).
std::string LocalizedString(const char* key);

class XMLParser : public engine::Ref, public engine::SAXDelegator {
public:
    // An autoreleased parser of `file` placed in the folder of `base` (e.g. "strings.xml",
    // "string/"), looked up through the search paths; null when it cannot be read or parsed.
    static XMLParser* parseWithFile(const char* file, const char* base);
    // The same for a table held in memory.
    static XMLParser* parseWithData(const char* data, size_t length);
    bool initWithFile(const char* file, const char* base);
    bool initWithData(const char* data, size_t length);

    // The key's text, or null when absent. Valid while the parser lives.
    const char* getString(const char* key) const;

    ~XMLParser() override;
    void startElement(void* ctx, const char* name, const char** attributes) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* text, int length) override;

private:
    friend std::string LocalizedString(const char* key);
    XMLParser() = default;

    std::map<std::string, std::string> m_dictionary;
    std::string m_currentKey;
    std::string m_currentElement;
};

}  // namespace shell
