// Particle descriptions: the plist reader and the emitter's behaviour over time.
#include <string>

#include "2d/ParticleSystem.h"
#include "2d/Scene.h"
#include "UiFixture.h"
#include "app/Plist.h"

using namespace engine;

namespace {

TEST(PlistTest, ReadsNestedValues) {
    const std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>
      <key>name</key><string>fire</string>
      <key>rate</key><real>2.5</real>
      <key>count</key><integer>7</integer>
      <key>on</key><true/>
      <key>list</key><array><integer>1</integer><dict><key>x</key><real>3</real></dict></array>
    </dict></plist>)";
    PlistValue root;
    ASSERT_TRUE(Plist::parseData(xml.data(), xml.size(), root));
    ASSERT_EQ(root.type, PlistValue::Type::DICT);
    EXPECT_EQ(root.find("name")->asString(), "fire");
    EXPECT_DOUBLE_EQ(root.find("rate")->asNumber(), 2.5);
    EXPECT_DOUBLE_EQ(root.find("count")->asNumber(), 7);
    EXPECT_TRUE(root.find("on")->boolean);
    const PlistValue* list = root.find("list");
    ASSERT_NE(list, nullptr);
    // The size is asserted, not just expected, because the next check indexes element 1.
    ASSERT_EQ(list->array.size(), 2u);
    EXPECT_DOUBLE_EQ(list->array[1].find("x")->asNumber(), 3);
    // An absent key gives a null pointer, so the result of find() must be tested wherever the key
    // may be missing.
    EXPECT_EQ(root.find("missing"), nullptr);
}

TEST(PlistTest, RefusesBrokenDocuments) {
    struct Case {
        const char* what;
        std::string xml;
    } cases[] = {
        {"not xml", "hello"},
        {"unclosed", "<plist><dict><key>a</key><real>1</real></plist>"},
        {"value without key", "<plist><dict><real>1</real></dict></plist>"},
        {"two roots", "<plist><dict></dict><dict></dict></plist>"},
        {"nested too deep", [] {
             // Forty arrays are opened and closed in balance, so depth is the only ground for
             // refusing this text.
             std::string s = "<plist>";
             for (int i = 0; i < 40; ++i) s += "<array>";
             for (int i = 0; i < 40; ++i) s += "</array>";
             return s + "</plist>";
         }()},
    };
    for (const Case& c : cases) {
        PlistValue root;
        EXPECT_FALSE(Plist::parseData(c.xml.data(), c.xml.size(), root)) << c.what;
    }
}

class ParticleTest : public uitest::UiFixture {
protected:
    ParticleSystem* make(const ParticleSystem::Config& config) {
        ParticleSystem* system = ParticleSystem::createWithConfig(config);
        system->setPosition(Vec2(640, 360));
        system->setPositionType(ParticleSystem::PositionType::GROUPED);
        m_scene->addChild(system);
        return system;
    }
};

TEST_F(ParticleTest, EmitsAtItsRateUpToTheLimit) {
    ParticleSystem::Config config;
    config.maxParticles = 30;
    // A life of 10 s outlasts the 3 s stepped here, so no particle dies and only the cap can hold
    // the count down: 20 a second for 3 s would give 60, and 30 are allowed.
    config.life = 10;
    config.emissionRate = 20;
    ParticleSystem* system = make(config);
    frames(10, 0.1f);  // 1 s at 20 a second
    EXPECT_NEAR(system->getParticleCount(), 20, 1);
    frames(20, 0.1f);
    EXPECT_EQ(system->getParticleCount(), 30) << "never more than maxParticles";
}

TEST_F(ParticleTest, ParticlesDieAndADurationStopsTheEmitter) {
    ParticleSystem::Config config;
    config.maxParticles = 100;
    // At 10 a second and half a second of life about 5 particles are alive at once; the bound of 6
    // leaves one for step rounding.
    config.life = 0.5f;
    config.emissionRate = 10;
    config.duration = 1;
    ParticleSystem* system = make(config);
    system->setAutoRemoveOnFinish(true);
    frames(10, 0.1f);
    EXPECT_LE(system->getParticleCount(), 6) << "each lives half a second";
    EXPECT_GT(system->getParticleCount(), 0);
    // These steps take the clock to about 1.3 s, past the duration of 1 s. Particles born just
    // before the emitter stopped are dead by about 1.5 s, and the ten frames after that reach 2.3
    // s. The last check asks the scene, because the system may no longer exist by then.
    frames(3, 0.1f);
    EXPECT_FALSE(system->isActive());
    frames(10, 0.1f);
    EXPECT_EQ(m_scene->getChildrenCount(), 0u) << "removed once the last particle died";
}

TEST_F(ParticleTest, DrawsWhereGravityModeSendsThem) {
    // Straight up at 200 points a second, no spread: after 1 s the particles sit above the emitter.
    ParticleSystem::Config config;
    // The single particle is born in the first 0.1 s step, since the rate asks for ten, and its
    // life of 5 s keeps it in flight. At 200 points a second for 1 s it climbs from y 100 to y
    // 300, where the pixel is read.
    config.maxParticles = 1;
    config.life = 5;
    config.emissionRate = 100;
    config.speed = 200;
    config.angle = 90;
    config.startSize = 20;
    config.startColor = Color4F(1, 0, 0, 1);
    config.endColor = Color4F(1, 0, 0, 1);
    ParticleSystem* system = make(config);
    system->setPosition(Vec2(100, 100));
    frames(10, 0.1f);
    // The dot texture is brightest in its middle.
    EXPECT_GT(pixel(100, 300).r, 100) << "the particle, 200 points up";
    EXPECT_LT(pixel(100, 110).r, 20) << "nothing left at the emitter";
}

}  // namespace
