/*
 * Tests the ALS codec by encoding messages, stripping the frame header and decoding the payload
 * again, then by feeding the decoder hand-written bytes. Sample() supplies a notification with
 * every group of fields filled, and PayloadOf() checks the header on the way from encoder to
 * decoder. The later tests cover the refusals on both sides and the one tolerated oddity, an
 * unknown type.
 */
#include <gtest/gtest.h>

#include "als/AlsCodec.h"
#include "net/Frame.h"

using namespace Ostrel;
using namespace Ostrel::als;

namespace {

// Decodes a frame produced by an encoder: checks the header and hands back the payload.
std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& frame, uint16_t expectType) {
    EXPECT_GE(frame.size(), net::kFrameHeaderSize);
    // The header starts with a four-byte length that counts the payload alone, followed by the
    // two-byte type.
    EXPECT_EQ(net::GetU16(frame.data() + 4), expectType);
    EXPECT_EQ(net::GetU32(frame.data()), frame.size() - net::kFrameHeaderSize);
    return std::vector<uint8_t>(frame.begin() + net::kFrameHeaderSize, frame.end());
}

// Fills the fields of all types at once, so the same sample serves any type and the encoder has to
// choose what belongs to it. The values include a negative code, a three-byte UTF-8 character, an
// empty comment text and a comment value of -1.
Notification Sample(uint16_t type) {
    Notification n;
    n.type = type;
    n.result = {-7, "result text \xE4\xB8\xAD"};
    n.text = "{\"arena\":{}}";
    n.support = {1, "nick", 42};
    n.comments = {{1, 2, 0xFF0000, "first"}, {0, 0, 0x00FF00, ""}, {3, -1, 0x0000FF, "third"}};
    return n;
}

}  // namespace

TEST(AlsCodec, EveryNotificationTypeRoundTripsItsOwnFields) {
    for (uint16_t type = 1; type <= 12; ++type) {
        std::vector<uint8_t> frame;
        ASSERT_TRUE(EncodeNotification(Sample(type), &frame)) << type;
        auto payload = PayloadOf(frame, kNotify);
        Notification out;
        ASSERT_TRUE(DecodeNotification(payload.data(), payload.size(), &out)) << type;
        EXPECT_EQ(out.type, type);
        const Notification in = Sample(type);
        // Only the fields that travel with the given type are compared; the sample's other fields
        // are not expected to survive.
        switch (type) {
            case 1:
            case 2:
            case 4:
            case 6:
            case 7:
            case 8:
                EXPECT_EQ(out.result.code, in.result.code) << type;
                EXPECT_EQ(out.result.text, in.result.text) << type;
                break;
            case 9:
            case 10:
                EXPECT_EQ(out.text, in.text) << type;
                break;
            case 11:
                EXPECT_EQ(out.support.player, 1);
                EXPECT_EQ(out.support.text, "nick");
                EXPECT_EQ(out.support.count, 42);
                break;
            case 12:
                // ASSERT rather than EXPECT, because the lines below index into the vector.
                ASSERT_EQ(out.comments.size(), 3u);
                EXPECT_EQ(out.comments[0].text, "first");
                EXPECT_EQ(out.comments[0].colour, 0xFF0000);
                EXPECT_EQ(out.comments[2].value, -1);
                break;
            default:
                // The two bytes left are the notification type itself.
                EXPECT_TRUE(payload.size() == 2) << "types 3 and 5 carry no body";
        }
    }
}

TEST(AlsCodec, HelloRoundTripsAndRejectsWrongMagic) {
    Hello h;
    h.userId = 1234;
    h.nickname = "nick";
    h.deviceId = "dev-1";
    h.loginToken = "tok";
    h.clientVersion = 10203;
    auto payload = PayloadOf(EncodeHello(h), kHello);
    Hello out;
    ASSERT_TRUE(DecodeHello(payload.data(), payload.size(), &out));
    EXPECT_EQ(out.userId, 1234);
    EXPECT_EQ(out.nickname, "nick");
    EXPECT_EQ(out.deviceId, "dev-1");
    EXPECT_EQ(out.loginToken, "tok");
    EXPECT_EQ(out.clientVersion, 10203u);
    // Flipping one bit of the first byte damages only the magic. The rest is the payload that
    // decoded a moment ago, so the refusal can come from nothing else.
    payload[0] ^= 1;
    EXPECT_FALSE(DecodeHello(payload.data(), payload.size(), &out));
}

TEST(AlsCodec, MalformedNotificationsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
    };
    // Each payload opens with a big-endian type, so {0, 9} is type 9. The bytes after it break one
    // rule: 0, 0, 0, 50 promises 50 bytes of text where one follows, and 0x01, 0x01 is a count of
    // 257, one over the limit.
    const Case cases[] = {
        {"empty", {}},
        {"result without text", {0, 1, 0, 0, 0, 5}},
        {"text longer than payload", {0, 9, 0, 0, 0, 50, 'x'}},
        {"comment count above 256", {0, 12, 0x01, 0x01}},
        {"comment count beyond records", {0, 12, 0, 2, 0, 0, 0, 1}},
        {"support update cut short", {0, 11, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Notification out;
        EXPECT_FALSE(DecodeNotification(c.payload.data(), c.payload.size(), &out)) << c.name;
    }
}

// Decoding succeeds although the type is unknown and three bytes follow it, so a newer
// notification need not count as a malformed one. Callers tell the difference with
// IsKnownNotifyType.
TEST(AlsCodec, UnknownNotificationTypeDecodesAsSkippable) {
    const std::vector<uint8_t> payload = {0, 99, 1, 2, 3};
    Notification out;
    ASSERT_TRUE(DecodeNotification(payload.data(), payload.size(), &out));
    EXPECT_EQ(out.type, 99);
    EXPECT_FALSE(IsKnownNotifyType(out.type));
}

TEST(AlsCodec, EncoderRefusesWhatTheDecoderWouldRefuse) {
    std::vector<uint8_t> frame;
    Notification n = Sample(12);
    // One entry over the limit; resize pads the three sample comments with default ones.
    n.comments.resize(kMaxComments + 1);
    EXPECT_FALSE(EncodeNotification(n, &frame));
    // 13 is the first number past the types the round-trip test covers.
    EXPECT_FALSE(EncodeNotification(Sample(13), &frame));
}
