/*
 * Feeds XML to the parser and checks what comes back through its delegator: which callbacks
 * arrive, in what order, with which text and attributes, and which inputs are refused. The
 * Recorder turns callbacks into lines of text, so a whole parse is compared with one expected
 * list. Text from memory goes through parseText, which initialises the parser, attaches the
 * Recorder and then parses, in that order. The last test parses by file name instead, so it first
 * has to point the shared FileUtils at a temporary folder.
 */
#include "app/SAXParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "app/FileUtils.h"

using engine::SAXParser;

namespace {

// Records every callback as one line of text.
class Recorder : public engine::SAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** attributes) override {
        contexts.push_back(ctx);
        std::string line = std::string("start ") + name;
        int count = 0;
        // The list is flat, name then value, hence the step of two. For name=login_fail extra=1
        // the count ends at 2, and index 2 * 2 = 4 is the slot checked for the closing null.
        for (const char** a = attributes; a && *a; a += 2, ++count) line += std::string(" ") + a[0] + "=" + a[1];
        // The list ends with a null name right after the last pair.
        terminatorSeen.push_back(attributes && attributes[2 * count] == nullptr);
        events.push_back(line);
    }
    void endElement(void* ctx, const char* name) override {
        contexts.push_back(ctx);
        events.push_back(std::string("end ") + name);
    }
    void textHandler(void* ctx, const char* text, int length) override {
        contexts.push_back(ctx);
        // The string is built from the given length, so the recorder does not depend on a null
        // after the text.
        events.push_back("text [" + std::string(text, static_cast<size_t>(length)) + "]");
    }

    std::vector<std::string> events;
    std::vector<bool> terminatorSeen;
    std::vector<void*> contexts;
};

// The parser is given the recorder's address, so the recorder has to outlive the parse. A failed
// init is reported but does not stop the call, because EXPECT_TRUE leaves the function running to
// return its result.
bool parseText(const std::string& xml, Recorder& rec, SAXParser& parser) {
    EXPECT_TRUE(parser.init("UTF-8"));
    parser.setDelegator(&rec);
    return parser.parse(xml.data(), xml.size());
}

TEST(SAXParserTest, CallbacksComeInDocumentOrder) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<resources>"
        "<string name=\"login_fail\" extra=\"1\">Login failed</string>"
        "<empty/>"
        "</resources>";
    Recorder rec;
    SAXParser parser;
    ASSERT_TRUE(parseText(xml, rec, parser));
    const std::vector<std::string> expected = {
        "start resources",
        "start string name=login_fail extra=1",
        "text [Login failed]",
        "end string",
        "start empty",
        "end empty",
        "end resources",
    };
    EXPECT_EQ(rec.events, expected);
    // One entry for each start callback: resources, string and empty.
    EXPECT_EQ(rec.terminatorSeen, (std::vector<bool>{true, true, true}));
    for (void* ctx : rec.contexts) EXPECT_EQ(ctx, &parser);
}

// Adjacent pieces have to be joined before the delegator sees them. In the last element a comment
// stands between x and y, yet one "xy" is expected. Text of white space alone is reported too, not
// dropped.
TEST(SAXParserTest, OneRunOfTextArrivesInOnePiece) {
    // The reader splits this text at the line ends, at each entity and at the CDATA section.
    const std::string xml =
        "<r><s>  a &amp; b &lt;&#x4E2D;&gt;\n second line\n<![CDATA[<raw>]]> end </s>"
        "<s>\n\t \n</s><s>x<!-- note -->y</s></r>";
    Recorder rec;
    SAXParser parser;
    ASSERT_TRUE(parseText(xml, rec, parser));
    const std::vector<std::string> expected = {
        "start r",
        "start s",
        "text [  a & b <\xe4\xb8\xad>\n second line\n<raw> end ]",
        "end s",
        "start s",
        "text [\n\t \n]",
        "end s",
        "start s",
        "text [xy]",
        "end s",
        "end r",
    };
    EXPECT_EQ(rec.events, expected);
}

TEST(SAXParserTest, MalformedInputFails) {
    const char* cases[] = {
        "",
        "<r>",
        "<r></s>",
        "<r a=\"1\" a=\"2\"/>",
        "<r/><r/>",
        "plain text",
        "<r>&undefined;</r>",
        "<r><s>unterminated</r>",
    };
    // A new parser and recorder for each input keep one failure from influencing the next.
    for (const char* xml : cases) {
        Recorder rec;
        SAXParser parser;
        EXPECT_FALSE(parseText(xml, rec, parser)) << xml;
    }
    SAXParser parser;
    // This parser has had no init and no delegator; a null buffer with a length of 10 has to be
    // refused all the same.
    EXPECT_FALSE(parser.parse(nullptr, 10));
    EXPECT_FALSE(parser.init("EBCDIC"));
}

TEST(SAXParserTest, ParsesFilesThroughTheSearchPaths) {
    testutil::TempDir dir;
    testutil::writeFile(dir / "res/string/strings.xml", "<resources><string name=\"k\">v</string></resources>");
    testutil::writeFile(dir / "res/broken.xml", "<resources><string>");
    // FileUtils is shared by the process. Dropping it here and again at the end keeps this test's
    // root and search path apart from those of other tests.
    engine::FileUtils::destroyInstance();
    engine::FileUtils::getInstance()->setResourceRoot(dir.path());
    engine::FileUtils::getInstance()->addSearchPath("res");

    Recorder rec;
    SAXParser parser;
    ASSERT_TRUE(parser.init());
    parser.setDelegator(&rec);
    // The explicit std::string selects the overload that takes a file name. "string/strings.xml"
    // is found as res/string/strings.xml below the resource root.
    EXPECT_TRUE(parser.parse(std::string("string/strings.xml")));
    // Start resources, start string, the text, end string, end resources. The count is taken
    // before the failing parses, which share this recorder.
    EXPECT_EQ(rec.events.size(), 5u);
    EXPECT_FALSE(parser.parse(std::string("string/missing.xml")));
    EXPECT_FALSE(parser.parse(std::string("broken.xml")));
    engine::FileUtils::destroyInstance();
}

}  // namespace
