/*
 * Collects a string table through SAX callbacks: startElement remembers the name of a "string"
 * element, textHandler files the text under it, and getString looks it up. Both init methods clear
 * the state first, so a parser holds one table at a time.
 */
#include "XMLParser.h"

#include <cstring>
#include <new>

#include "app/FileUtils.h"

namespace shell {

XMLParser* XMLParser::parseWithFile(const char* file, const char* base) {
    XMLParser* parser = new (std::nothrow) XMLParser();
    if (parser && parser->initWithFile(file, base)) {
        parser->autorelease();
        return parser;
    }
    // Also reached when the allocation gave null, which delete accepts.
    delete parser;
    return nullptr;
}

XMLParser* XMLParser::parseWithData(const char* data, size_t length) {
    XMLParser* parser = new (std::nothrow) XMLParser();
    if (parser && parser->initWithData(data, length)) {
        parser->autorelease();
        return parser;
    }
    delete parser;
    return nullptr;
}

bool XMLParser::initWithFile(const char* file, const char* base) {
    m_dictionary.clear();
    m_currentKey.clear();
    m_currentElement.clear();
    if (!file || !base) return false;
    std::string path = engine::FileUtils::getInstance()->fullPathFromRelativeFile(file, base);
    engine::SAXParser parser;
    if (!parser.init("UTF-8")) return false;
    parser.setDelegator(this);
    return parser.parse(path);
}

bool XMLParser::initWithData(const char* data, size_t length) {
    m_dictionary.clear();
    m_currentKey.clear();
    m_currentElement.clear();
    engine::SAXParser parser;
    if (!parser.init("UTF-8")) return false;
    parser.setDelegator(this);
    return parser.parse(data, length);
}

const char* XMLParser::getString(const char* key) const {
    if (!key) return nullptr;
    auto it = m_dictionary.find(key);
    // Points into the dictionary, so another init call on this parser ends its validity too.
    return it == m_dictionary.end() ? nullptr : it->second.c_str();
}

XMLParser::~XMLParser() = default;

void XMLParser::startElement(void*, const char* name, const char** attributes) {
    m_currentElement = name ? name : "";
    if (m_currentElement != "string" || !attributes) return;
    // Attributes come as pairs of name and value, ended by a null name, hence the step of two.
    for (const char** a = attributes; a[0]; a += 2) {
        if (std::strcmp(a[0], "name") == 0) {
            m_currentKey = a[1] ? a[1] : "";
            break;
        }
    }
}

void XMLParser::endElement(void*, const char*) {}

void XMLParser::textHandler(void*, const char* text, int length) {
    if (m_currentKey.empty() || !text || length <= 0) return;
    bool blank = true;
    for (int i = 0; i < length && blank; ++i) {
        char c = text[i];
        blank = c == ' ' || c == '\t' || c == '\n';
    }
    // The key outlives its element, so the line breaks and indentation between two elements arrive
    // under the previous key; without this test they would overwrite its text.
    if (blank) return;
    m_dictionary[m_currentKey].assign(text, static_cast<size_t>(length));
}

std::string LocalizedString(const char* key) {
    XMLParser* parser = new (std::nothrow) XMLParser();
    if (!parser) return std::string();
    std::string out;
    if (parser->initWithFile("strings.xml", "string/")) {
        const char* text = parser->getString(key);
        if (text) out = text;
    }
    // Gives up the reference from new directly, without the autorelease pool; out already holds
    // its own copy of the text.
    parser->release();
    return out;
}

}  // namespace shell
