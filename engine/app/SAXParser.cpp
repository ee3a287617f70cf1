#include "app/SAXParser.h"

#include <expat.h>

#include <cstring>
#include <vector>

#include "app/FileUtils.h"

namespace engine {

namespace {

// State of one parse, handed to expat as its user data.
struct ParseState {
    SAXParser* parser;
    SAXDelegator* delegator;
    std::string text;  // text collected since the last markup
};

void flushText(ParseState* s) {
    if (s->text.empty()) return;
    if (s->delegator) {
        // A run of text longer than INT_MAX cannot occur: documents are capped far below that.
        s->delegator->textHandler(s->parser, s->text.data(), static_cast<int>(s->text.size()));
    }
    s->text.clear();
}

void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** atts) {
    auto* s = static_cast<ParseState*>(userData);
    flushText(s);
    if (s->delegator) s->delegator->startElement(s->parser, name, atts);
}

void XMLCALL onEnd(void* userData, const XML_Char* name) {
    auto* s = static_cast<ParseState*>(userData);
    flushText(s);
    if (s->delegator) s->delegator->endElement(s->parser, name);
}

void XMLCALL onText(void* userData, const XML_Char* text, int length) {
    auto* s = static_cast<ParseState*>(userData);
    if (length > 0) s->text.append(text, static_cast<size_t>(length));
}

}  // namespace

bool SAXParser::init(const char* encoding) {
    static const char* const kKnown[] = {"UTF-8", "UTF-16", "ISO-8859-1", "US-ASCII"};
    if (!encoding) encoding = "UTF-8";
    for (const char* k : kKnown) {
        if (std::strcmp(k, encoding) == 0) {
            m_encoding = k;
            return true;
        }
    }
    return false;
}

bool SAXParser::parse(const std::string& filename) {
    std::vector<unsigned char> data;
    if (!FileUtils::getInstance()->readFile(filename, data)) return false;
    return parse(reinterpret_cast<const char*>(data.data()), data.size());
}

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    if (!xmlData || dataLength == 0 || dataLength > kMaxDocumentSize) return false;
    XML_Parser p = XML_ParserCreate(m_encoding.c_str());
    if (!p) return false;

    // Expat (2.4 and later) limits entity expansion itself and never loads external entities unless
    // a handler asks for them; none is installed.
    ParseState state{this, m_delegator, {}};
    XML_SetUserData(p, &state);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);

    bool ok = XML_Parse(p, xmlData, static_cast<int>(dataLength), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

}  // namespace engine
