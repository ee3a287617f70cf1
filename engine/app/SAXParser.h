// SAX XML parser on expat.
#pragma once

#include <string>

namespace engine {

class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // attributes: name, value, name, value, ..., nullptr.
    virtual void startElement(void* ctx, const char* name, const char** attributes) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    // Text between tags, not terminated; may arrive in several pieces.
    virtual void textHandler(void* ctx, const char* text, int length) = 0;
};

class SAXParser {
public:
    bool init(const char* encoding = "UTF-8");
    void setDelegator(SAXDelegator* delegator) { m_delegator = delegator; }
    // Through the file utilities' search paths. False when missing or not well-formed.
    bool parse(const std::string& filename);
    bool parse(const char* xmlData, size_t dataLength);

private:
    SAXDelegator* m_delegator = nullptr;
};

}  // namespace engine
