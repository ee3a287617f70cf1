// A particle emitter configured from a particle description (.plist; the keys read are listed in docs/layout-format.md):
// gravity mode (particles fly out at an angle and speed, pulled by gravity and radial/tangential
// acceleration) or radius mode (particles circle the emitter while their radius shrinks or grows),
// with life, size, spin and colour that change over each particle's life, each with a variance.
// Particles are drawn as textured quads in one batch. Main-thread only.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "2d/Node.h"

namespace engine {

struct PlistValue;
class Texture2D;

class ParticleSystem : public Node {
public:
    enum class Mode { GRAVITY = 0, RADIUS = 1 };
    // FREE: particles stay where they were born when the emitter moves (world space).
    // GROUPED (and RELATIVE): particles move with the emitter (its node space).
    enum class PositionType { FREE, RELATIVE, GROUPED };
    static constexpr int kMaxParticles = 10000;
    static constexpr float kDurationInfinity = -1;

    // The description read once; every value with its variance (angles in degrees, colours 0..1).
    struct Config {
        Mode mode = Mode::GRAVITY;
        int maxParticles = 100;
        float duration = kDurationInfinity;
        float emissionRate = 0;  // particles a second; 0: maxParticles / life
        float life = 1, lifeVar = 0;
        float angle = 90, angleVar = 0;
        float startSize = 16, startSizeVar = 0, endSize = -1, endSizeVar = 0;  // endSize -1: as start
        float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
        Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0}, endColor{1, 1, 1, 0}, endColorVar{0, 0, 0, 0};
        Vec2 sourcePosition, sourcePositionVar;
        // Gravity mode.
        Vec2 gravity;
        float speed = 0, speedVar = 0;
        float radialAccel = 0, radialAccelVar = 0, tangentialAccel = 0, tangentialAccelVar = 0;
        // Radius mode.
        float startRadius = 0, startRadiusVar = 0, endRadius = 0, endRadiusVar = 0;
        float rotatePerSecond = 0, rotatePerSecondVar = 0;
        bool additive = false;
        std::string textureFile;
    };

    // A description file through the search paths; null when missing or malformed.
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithConfig(const Config& config);
    bool initWithFile(const std::string& plistFile);
    bool initWithConfig(const Config& config);
    // Reads the description's keys into `out` (texture path resolved next to `fromFile`).
    static bool readConfig(const PlistValue& dict, const std::string& fromFile, Config& out);
    const char* getTypeName() const override { return "ParticleSystem"; }

    const Config& getConfig() const { return m_config; }
    const std::string& getFileName() const { return m_fileName; }
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return m_positionType; }
    void setAutoRemoveOnFinish(bool remove) { m_autoRemove = remove; }
    void setDuration(float duration) { m_config.duration = duration; }
    void setEmissionRate(float rate) { m_emissionRate = rate > 0 ? rate : 0; }
    float getEmissionRate() const { return m_emissionRate; }
    // Same seed, same particles (tests).
    void setSeed(uint32_t seed) { m_random.seed(seed); }
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return m_texture; }

    // Starts emitting again from nothing.
    void resetSystem();
    // Stops emitting; live particles finish their lives.
    void stopSystem();
    bool isActive() const { return m_active; }
    int getParticleCount() const { return int(m_particles.size()); }
    // Advances the particles (called every frame while the node is running).
    void update(float dt) override;

    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;

protected:
    ParticleSystem() = default;
    ~ParticleSystem() override;

private:
    struct Particle {
        Vec2 pos;        // gravity/free: offset from the birth origin; radius: offset from the emitter
        Vec2 origin;     // FREE: world position of the emitter at birth
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float timeToLive;
        Vec2 dir;
        float radialAccel, tangentialAccel;
        float angle, degreesPerSecond, radius, deltaRadius;
    };
    float random11();  // uniform in [-1, 1]
    void addParticle();

    Config m_config;
    std::string m_fileName;
    std::vector<Particle> m_particles;
    std::mt19937 m_random{0x5eed};
    Texture2D* m_texture = nullptr;  // retained
    PositionType m_positionType = PositionType::FREE;
    float m_emissionRate = 0;
    float m_emitCounter = 0;
    float m_elapsed = 0;
    bool m_active = true;
    bool m_autoRemove = false;
};

using ParticleSystemQuad = ParticleSystem;

}  // namespace engine
