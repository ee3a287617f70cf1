// libFuzzer target: any bytes as a particle description (a property list), read into an
// emitter's settings; an emitter made from them runs in the scene for a few frames of different
// lengths and is taken out again. The particle count never passes the emitter's own limit.
#include <cstddef>
#include <cstdint>

#include "2d/ParticleSystem.h"
#include "Check.h"
#include "HeadlessScene.h"
#include "app/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Scene* scene = fuzz::HeadlessScene();
    engine::PlistValue root;
    if (!engine::Plist::parseData(reinterpret_cast<const char*>(data), size, root)) return 0;
    engine::ParticleSystem::Config config;
    if (!engine::ParticleSystem::readConfig(root, "fuzz.plist", config)) return 0;
    fuzz::Check(config.maxParticles >= 0 && config.maxParticles <= engine::ParticleSystem::kMaxParticles);
    engine::ParticleSystem* system = engine::ParticleSystem::createWithConfig(config);
    if (!system) return 0;
    system->setPosition(engine::Vec2(160, 90));
    scene->addChild(system);
    for (float dt : {0.0f, 1.0f / 60, 0.5f, 5.0f, 1.0f / 60}) {
        fuzz::Frame(dt);
        fuzz::Check(system->getParticleCount() >= 0 && system->getParticleCount() <= config.maxParticles);
    }
    system->removeFromParent();
    fuzz::Frame(0);
    return 0;
}
