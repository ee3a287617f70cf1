/*
 * Simulates and draws a particle emitter. A description is parsed into a Config, which the init
 * step limits and keeps together with a retained texture. While the node is running, the scheduler
 * calls update, which gives birth to particles at the emission rate, ages them, drops the dead
 * ones and moves the rest. Births turn start and end values into per-second rates, so the later
 * steps only add rate times dt. Drawing reads that state without changing it and sends one batch
 * of quads. Random values come from the emitter's own generator, so a seed belongs to one emitter.
 */
#include "2d/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "app/FileUtils.h"
#include "app/Plist.h"
#include "render/Image.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;
const char* const kDotKey = "engine:particle-dot";

// Reads one number and falls back when the key is absent or the value is not finite. The limit of
// 1e7 either way keeps later sums and integer conversions in range.
float num(const PlistValue& dict, const char* key, float fallback) {
    const PlistValue* v = dict.find(key);
    double d = v ? v->asNumber(fallback) : fallback;
    return std::isfinite(d) ? float(std::clamp(d, -1e7, 1e7)) : fallback;
}

// Joins the prefix with four component names, so "startColor" reads startColorRed,
// startColorGreen, startColorBlue and startColorAlpha. A missing component falls back on its own,
// without affecting the other three.
Color4F color(const PlistValue& dict, const char* prefix, const Color4F& fallback) {
    std::string p(prefix);
    return Color4F(num(dict, (p + "Red").c_str(), fallback.r), num(dict, (p + "Green").c_str(), fallback.g),
                   num(dict, (p + "Blue").c_str(), fallback.b), num(dict, (p + "Alpha").c_str(), fallback.a));
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A soft white dot for descriptions without a usable texture.
Texture2D* dotTexture() {
    TextureCache* cache = TextureCache::getInstance();
    // The dot is built only on a cache miss; emitters that need it share one texture under this
    // key.
    if (Texture2D* t = cache->getTextureForKey(kDotKey)) return t;
    const int n = 32;
    std::vector<unsigned char> rgba(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Maps pixel centres to -1..1 across the image, so the dot is symmetric. Pixel 0 gives
            // -0.96875 and pixel 31 gives 0.96875.
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            // Alpha falls from the centre to zero at distance 1, and squaring it below softens the
            // edge. Next to the centre the distance is about 0.044, so a is 0.956 and the stored
            // alpha 232; in the corners a is clamped to 0.
            float a = clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
            unsigned char* p = &rgba[(size_t(y) * n + size_t(x)) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(a * a * 255);
        }
    Image* image = Image::create();
    if (!image || !image->initWithRawData(rgba.data(), n, n)) return nullptr;
    return cache->addImage(image, kDotKey);
}
}  // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* system = new (std::nothrow) ParticleSystem();
    if (system && system->initWithFile(plistFile)) {
        system->autorelease();
        return system;
    }
    // Reached with an object that was never autoreleased, so deleting it directly is its only
    // release. It is harmless when the allocation itself gave null.
    delete system;
    return nullptr;
}

ParticleSystem* ParticleSystem::createWithConfig(const Config& config) {
    auto* system = new (std::nothrow) ParticleSystem();
    if (system && system->initWithConfig(config)) {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystem::~ParticleSystem() {
    if (m_texture) m_texture->release();
}

bool ParticleSystem::readConfig(const PlistValue& d, const std::string& fromFile, Config& c) {
    if (d.type != PlistValue::Type::DICT) return false;
    // Starts from the defaults so nothing from an earlier use of the caller's Config survives. A
    // root that is not a dictionary returns before this and leaves the Config untouched.
    c = Config();
    c.mode = num(d, "emitterType", 0) == 1 ? Mode::RADIUS : Mode::GRAVITY;
    // Clamped while still a float, so the conversion to int is in range.
    c.maxParticles = int(std::clamp(num(d, "maxParticles", 100), 0.0f, float(kMaxParticles)));
    c.duration = num(d, "duration", kDurationInfinity);
    c.life = std::max(0.0f, num(d, "particleLifespan", 1));
    c.lifeVar = num(d, "particleLifespanVariance", 0);
    c.emissionRate = std::max(0.0f, num(d, "emissionRate", 0));
    c.angle = num(d, "angle", 90);
    c.angleVar = num(d, "angleVariance", 0);
    c.startSize = num(d, "startParticleSize", 16);
    c.startSizeVar = num(d, "startParticleSizeVariance", 0);
    // Any negative finish size means the particle keeps its start size; see addParticle.
    c.endSize = num(d, "finishParticleSize", -1);
    c.endSizeVar = num(d, "finishParticleSizeVariance", 0);
    c.startSpin = num(d, "rotationStart", 0);
    c.startSpinVar = num(d, "rotationStartVariance", 0);
    c.endSpin = num(d, "rotationEnd", 0);
    c.endSpinVar = num(d, "rotationEndVariance", 0);
    c.startColor = color(d, "startColor", Color4F(1, 1, 1, 1));
    c.startColorVar = color(d, "startColorVariance", Color4F(0, 0, 0, 0));
    c.endColor = color(d, "finishColor", Color4F(1, 1, 1, 0));
    c.endColorVar = color(d, "finishColorVariance", Color4F(0, 0, 0, 0));
    c.sourcePosition = Vec2(num(d, "sourcePositionx", 0), num(d, "sourcePositiony", 0));
    c.sourcePositionVar = Vec2(num(d, "sourcePositionVariancex", 0), num(d, "sourcePositionVariancey", 0));
    c.gravity = Vec2(num(d, "gravityx", 0), num(d, "gravityy", 0));
    c.speed = num(d, "speed", 0);
    c.speedVar = num(d, "speedVariance", 0);
    c.radialAccel = num(d, "radialAcceleration", 0);
    c.radialAccelVar = num(d, "radialAccelVariance", 0);
    c.tangentialAccel = num(d, "tangentialAcceleration", 0);
    c.tangentialAccelVar = num(d, "tangentialAccelVariance", 0);
    // The particle starts at maxRadius and ends at minRadius. Nothing orders the two, so a larger
    // minRadius makes the circle grow.
    c.startRadius = num(d, "maxRadius", 0);
    c.startRadiusVar = num(d, "maxRadiusVariance", 0);
    c.endRadius = num(d, "minRadius", 0);
    c.endRadiusVar = num(d, "minRadiusVariance", 0);
    c.rotatePerSecond = num(d, "rotatePerSecond", 0);
    c.rotatePerSecondVar = num(d, "rotatePerSecondVariance", 0);
    // GL_ONE (1) as destination factor means additive blending.
    c.additive = num(d, "blendFuncDestination", 771) == 1;
    if (const PlistValue* t = d.find("textureFileName"); t && t->type == PlistValue::Type::STRING && !t->string.empty())
        c.textureFile = FileUtils::getInstance()->fullPathFromRelativeFile(t->string, fromFile);
    return true;
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    PlistValue root;
    std::string path = FileUtils::getInstance()->fullPathForFilename(plistFile);
    if (path.empty() || !Plist::parseFile(path, root)) return false;
    Config config;
    if (!readConfig(root, path, config)) return false;
    // Keeps the name as the caller gave it, not the resolved path, which serves only to find the
    // texture.
    m_fileName = plistFile;
    return initWithConfig(config);
}

bool ParticleSystem::initWithConfig(const Config& config) {
    if (!Node::init()) return false;
    m_config = config;
    // Limited again because a Config passed to createWithConfig has not been through readConfig.
    m_config.maxParticles = std::clamp(m_config.maxParticles, 0, kMaxParticles);
    // Without an explicit rate, the emitter is paced to fill up in one lifetime: 100 particles
    // with a life of 2 seconds give 50 a second. A life of zero gives rate 0, which emits nothing
    // and avoids the division.
    m_emissionRate = m_config.emissionRate > 0 ? m_config.emissionRate
                     : m_config.life > 0       ? float(m_config.maxParticles) / m_config.life
                                               : 0;
    // update never lets the count pass maxParticles, so this one allocation lasts for the
    // emitter's life.
    m_particles.reserve(size_t(m_config.maxParticles));
    Texture2D* texture = nullptr;
    if (!m_config.textureFile.empty()) texture = TextureCache::getInstance()->addImage(m_config.textureFile);
    if (!texture) texture = dotTexture();
    setTexture(texture);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void ParticleSystem::setTexture(Texture2D* texture) {
    if (texture == m_texture) return;
    // The new texture is retained before the old one is released. Null is accepted and leaves the
    // emitter without a texture.
    if (texture) texture->retain();
    if (m_texture) m_texture->release();
    m_texture = texture;
    markDirty();
}

void ParticleSystem::setPositionType(PositionType type) {
    if (type == m_positionType) return;
    m_positionType = type;
    markDirty();
}

float ParticleSystem::random11() {
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(m_random);
}

// The random generator is not reseeded, so a restart continues the random sequence; call setSeed
// first to repeat a run.
void ParticleSystem::resetSystem() {
    m_active = true;
    m_elapsed = 0;
    m_emitCounter = 0;
    if (!m_particles.empty()) markDirty();
    m_particles.clear();
}

void ParticleSystem::stopSystem() {
    m_active = false;
    m_elapsed = m_config.duration;
    m_emitCounter = 0;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    // Undoes the scheduleUpdate made in onEnter, so entering again does not find an update still
    // registered.
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::addParticle() {
    const Config& c = m_config;
    Particle p{};
    p.timeToLive = c.life + c.lifeVar * random11();
    // A variance larger than the life can make the lifetime zero or negative. Such a particle is
    // dropped here, which also keeps the divisions by timeToLive below valid; update still charges
    // it against the emission counter, so its loop ends.
    if (p.timeToLive <= 0) return;
    p.pos = Vec2(c.sourcePosition.x + c.sourcePositionVar.x * random11(),
                 c.sourcePosition.y + c.sourcePositionVar.y * random11());
    // Recorded for every position type, so draw has a birth origin even if the type is changed to
    // FREE later.
    p.origin = convertToWorldSpace(Vec2(0, 0));

    Color4F start(clamp01(c.startColor.r + c.startColorVar.r * random11()),
                  clamp01(c.startColor.g + c.startColorVar.g * random11()),
                  clamp01(c.startColor.b + c.startColorVar.b * random11()),
                  clamp01(c.startColor.a + c.startColorVar.a * random11()));
    Color4F end(clamp01(c.endColor.r + c.endColorVar.r * random11()),
                clamp01(c.endColor.g + c.endColorVar.g * random11()),
                clamp01(c.endColor.b + c.endColorVar.b * random11()),
                clamp01(c.endColor.a + c.endColorVar.a * random11()));
    p.color = start;
    // Change per second, spread over this particle's own life: alpha going from 1 to 0 in 2
    // seconds gives -0.5.
    p.deltaColor = Color4F((end.r - start.r) / p.timeToLive, (end.g - start.g) / p.timeToLive,
                           (end.b - start.b) / p.timeToLive, (end.a - start.a) / p.timeToLive);

    float startSize = std::max(0.0f, c.startSize + c.startSizeVar * random11());
    p.size = startSize;
    if (c.endSize < 0) {
        p.deltaSize = 0;
    } else {
        float endSize = std::max(0.0f, c.endSize + c.endSizeVar * random11());
        p.deltaSize = (endSize - startSize) / p.timeToLive;
    }
    float startSpin = c.startSpin + c.startSpinVar * random11();
    float endSpin = c.endSpin + c.endSpinVar * random11();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / p.timeToLive;

    float a = (c.angle + c.angleVar * random11()) * kPi / 180.0f;
    if (c.mode == Mode::GRAVITY) {
        float speed = c.speed + c.speedVar * random11();
        p.dir = Vec2(std::cos(a) * speed, std::sin(a) * speed);
        p.radialAccel = c.radialAccel + c.radialAccelVar * random11();
        p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVar * random11();
    } else {
        float startRadius = c.startRadius + c.startRadiusVar * random11();
        float endRadius = c.endRadius + c.endRadiusVar * random11();
        // The position chosen above does not last in this mode: update recomputes it from angle
        // and radius in the step of birth, before anything is drawn.
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) / p.timeToLive;
        p.angle = a;
        // Holds radians per second despite its name, since update adds it to an angle in radians:
        // 90 degrees a second is stored as about 1.571.
        p.degreesPerSecond = (c.rotatePerSecond + c.rotatePerSecondVar * random11()) * kPi / 180.0f;
    }
    m_particles.push_back(p);
}

// Births come before the ageing loop, so a new particle is already advanced by the full dt in the
// step that creates it.
void ParticleSystem::update(float dt) {
    if (dt < 0) dt = 0;
    const Config& c = m_config;
    // Live particles move every step; the step that removes the last one changes the picture too.
    if (!m_particles.empty()) markDirty();
    if (m_active && m_emissionRate > 0) {
        float rate = 1.0f / m_emissionRate;
        // Time is not saved up while the emitter is full, otherwise a burst would follow as soon
        // as places came free.
        if (int(m_particles.size()) < c.maxParticles) m_emitCounter += dt;
        // One birth per interval, with the remainder carried to the next step. At 50 a second the
        // interval is 0.02, so a dt of 0.05 makes two particles and leaves about 0.01.
        while (int(m_particles.size()) < c.maxParticles && m_emitCounter > rate) {
            addParticle();
            m_emitCounter -= rate;
        }
        m_elapsed += dt;
        // A negative duration never ends. The elapsed time advances only while the rate is above
        // zero, so an emitter with rate 0 does not run out by duration.
        if (c.duration >= 0 && m_elapsed > c.duration) stopSystem();
    }
    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // Fills the gap with the last particle instead of shifting the rest. The index stays
            // put so that the moved particle is processed next; the order of particles, and so of
            // drawing, is not preserved.
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        if (c.mode == Mode::GRAVITY) {
            Vec2 radial;
            float length = std::sqrt(p.pos.x * p.pos.x + p.pos.y * p.pos.y);
            // At the emitter's origin there is no outward direction, so radial stays at its
            // default and the division by zero is avoided.
            if (length > 0) radial = Vec2(p.pos.x / length, p.pos.y / length);
            // The radial direction turned a quarter counterclockwise: (1, 0) becomes (0, 1).
            Vec2 tangential(-radial.y, radial.x);
            Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + c.gravity;
            // Velocity is updated first and the position then uses the new velocity; swapping the
            // two lines changes the paths.
            p.dir = p.dir + accel * dt;
            p.pos = p.pos + p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The minus signs put the particle opposite its angle: angle 0 with radius 10 lies at
            // (-10, 0).
            p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    if (!m_particles.empty()) markDirty();  // born in this step
    if (!m_active && m_particles.empty() && m_autoRemove && getParent()) {
        unscheduleUpdate();
        // Must stay the last statement: the parent's reference may be the last one, and then this
        // object is destroyed during the call.
        removeFromParentAndCleanup(true);
    }
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t) {
    if (m_particles.empty()) return;
    std::vector<Renderer::Vertex> vertices;
    std::vector<int> indices;
    vertices.reserve(m_particles.size() * 4);
    indices.reserve(m_particles.size() * 6);
    const Color3B& tint = getDisplayedColor();
    const float opacity = getDisplayedOpacity() / 255.0f;
    // FREE particles are placed relative to where the emitter was when they were born.
    for (const Particle& p : m_particles) {
        // The size is not transformed in either case, so scaling or rotating the node moves
        // GROUPED particles but does not resize or turn their quads.
        Vec2 centre = m_positionType == PositionType::FREE ? p.origin + p.pos : toWorld.apply(p.pos);
        float half = p.size / 2;
        float r = -p.rotation * kPi / 180.0f;  // clockwise degrees
        float cr = std::cos(r) * half, sr = std::sin(r) * half;
        // Colour components may drift outside 0..1 during the simulation and are limited only
        // here. A red of 0.5 under a tint of 200 gives 100.
        Color4B col(static_cast<uint8_t>(clamp01(p.color.r) * tint.r), static_cast<uint8_t>(clamp01(p.color.g) * tint.g),
                    static_cast<uint8_t>(clamp01(p.color.b) * tint.b),
                    static_cast<uint8_t>(clamp01(p.color.a) * opacity * 255));
        int base = int(vertices.size());
        // The corners run bottom left, bottom right, top right, top left, with the half-size
        // already folded into cr and sr. The texture coordinates follow the same order, with v
        // growing downwards; change both lists together.
        const Vec2 corners[4] = {Vec2(-cr + sr, -sr - cr), Vec2(cr + sr, sr - cr), Vec2(cr - sr, sr + cr),
                                 Vec2(-cr - sr, -sr + cr)};
        const Vec2 uvs[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
        for (int k = 0; k < 4; ++k) vertices.push_back({centre + corners[k], col, uvs[k]});
        // Two triangles sharing the diagonal from corner 0 to corner 2, shifted by base to this
        // particle's four vertices.
        const int quad[6] = {0, 1, 2, 0, 2, 3};
        for (int k : quad) indices.push_back(base + k);
    }
    Renderer::BlendMode previous = renderer->getBlendMode();
    if (m_config.additive) renderer->setBlendMode(Renderer::BlendMode::ADDITIVE);
    renderer->drawTriangles(m_texture, vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
    // Puts back the mode found on entry, so additive blending does not leak into nodes drawn
    // later.
    renderer->setBlendMode(previous);
}

}  // namespace engine
