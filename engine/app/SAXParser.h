// SAX XML parser on expat. The delegate is called in document order on the calling thread.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // ctx: the SAXParser running the parse. attributes: name, value, name, value, ..., nullptr.
    virtual void startElement(void* ctx, const char* name, const char** attributes) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    // Text between two pieces of markup, not terminated, entities decoded. The parser joins the
    // pieces its reader splits text into (at line ends, entities, CDATA sections), so one run of text
    // between two tags arrives in one call.
    virtual void textHandler(void* ctx, const char* text, int length) = 0;
};

class SAXParser {
public:
    // Largest document parsed from memory (a file read is capped by the file utilities as well).
    static constexpr size_t kMaxDocumentSize = 64u * 1024u * 1024u;

    // encoding: "UTF-8" (default), "UTF-16", "ISO-8859-1" or "US-ASCII"; false for any other.
    bool init(const char* encoding = "UTF-8");
    void setDelegator(SAXDelegator* delegator) { m_delegator = delegator; }
    // Through the file utilities' search paths. False when missing or not well-formed.
    bool parse(const std::string& filename);
    // False when empty, too large or not well-formed (the delegate may have seen a prefix).
    bool parse(const char* xmlData, size_t dataLength);

private:
    SAXDelegator* m_delegator = nullptr;
    std::string m_encoding = "UTF-8";
};

}  // namespace engine
