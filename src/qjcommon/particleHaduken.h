#pragma once
// The particle system of scripts: value ranges and colour curves over a
// normalised time (keyed curves and the random generator are graphicslib's),
// the emitter shapes with their clock, the fixed 1/60 s update with its vertex building,
// the description text writer, and the batched drawing through the renderer's
// back end. Reading a description belongs to the script host.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/particleRandom.h"
#include "qjcommon/pointScaling.h"

class TPictureIO;
class TTexture;

struct ColorCurve
{
    std::vector<float> keys;
    /// 0x00BBGGRR.
    std::vector<uint32_t> colors;

    /// Per channel like Curve::Evaluate; the top byte of an interpolated colour is 0.
    uint32_t Evaluate(float t) const;
    /// Appends key, colour, ...; colours truncated to integers.
    void Parse(const std::vector<float>& flat);
    void ToLuaText(std::string& text) const;
};

struct ValueRange
{
    Curve minimum;
    Curve maximum;

    /// maximum(t) * r + (1 - r) * minimum(t).
    float Evaluate(float t, float r) const;
    /// Odd length: split at the first -10000; even length: split in halves.
    void Parse(const std::vector<float>& flat);
    void ToLuaText(std::string& text) const;
};

struct ParticleRecord
{
    float x = 0.0f;
    float y = 0.0f;
    float scale = 0.0f;
    float rotation = 0.0f;
    float visibility = 0.0f;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused = 0;
    /// Seconds; -1 marks a dead slot.
    float age = 0.0f;
    float life = 0.0f;
    float lastImageSwitch = 0.0f;
    float spin = 0.0f;
    float weight = 0.0f;
    float velocity = 0.0f;
    float direction = 0.0f;
    float angularVelocity = 0.0f;
    float motionRandomness = 0.0f;
    float size = 0.0f;
    float visibilityBase = 0.0f;
    int imageIndex = 0;
};

/// The "basic" emitter: spawns without moving the particle; the base of every shape.
class Emitter
{
  public:
    Emitter() = default;
    virtual ~Emitter() = default;

    /// One step of 0.016 s of age.
    void UpdateParticle(ParticleRecord& p);
    virtual void SpawnParticle(ParticleRecord& p);
    /// Moves the clock by dt seconds, honouring duration and loops.
    virtual void Advance(float dt);
    /// Appends the emitter's table constructor (UTF-8).
    virtual void ToLuaText(std::string& text) const;

    float centerX = 0.0f;
    float centerY = 0.0f;
    int loopCount = 0;
    int loops = 0;
    float length = 0.0f;
    float angle = 0.0f;
    float radius = 0.0f;
    float innerRadius = 0.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    bool directionToRotation = false;
    float directionToRotationOffset = 0.0f;
    float time = 0.0f;
    float duration = 1.0f;
    float normalizedTime = 0.0f;
    float emissionAccumulator = 0.0f;
    ValueRange emissionDirection, life, velocity, size, weight, spin, angularVelocity, motionRandomness, visibility,
        rotation;
    Curve velocityOverLife, sizeOverLife, weightOverLife, spinOverLife, angularVelocityOverLife,
        motionRandomnessOverLife, visibilityOverLife, numberOfEmitted;
    ColorCurve colorOverLife;

  protected:
    /// The ranges drawn before the position, in their order.
    void SpawnCommon(ParticleRecord& p);
    /// Direction and velocity, drawn after the position.
    void SpawnMotion(ParticleRecord& p);
    /// `{emitterType="name",` then the body and "}".
    void WriteTyped(std::string& text, const char* name) const;
    void WriteBody(std::string& text) const;
};

class PointEmitter : public Emitter
{
  public:
    void SpawnParticle(ParticleRecord& p) override;
    void ToLuaText(std::string& text) const override;
};

class LineEmitter : public Emitter
{
  public:
    void SpawnParticle(ParticleRecord& p) override;
    void Advance(float dt) override;
    void ToLuaText(std::string& text) const override;

    float cosAngle = 1.0f;
    float sinAngle = 0.0f;
};

class CircleEmitter : public Emitter
{
  public:
    void SpawnParticle(ParticleRecord& p) override;
    void ToLuaText(std::string& text) const override;
};

class SquareEmitter : public Emitter
{
  public:
    void SpawnParticle(ParticleRecord& p) override;
    void ToLuaText(std::string& text) const override;
};

class BoxEmitter : public Emitter
{
  public:
    void SpawnParticle(ParticleRecord& p) override;
    void ToLuaText(std::string& text) const override;
};

class ImageEmitter : public Emitter
{
  public:
    enum eImageType : int { eAlpha = 0, eColor = 1 };

    void SpawnParticle(ParticleRecord& p) override;
    void ToLuaText(std::string& text) const override;
    /// Points of every pixel with alpha 128 or more (and their colours in colour mode); an empty
    /// path or a picture that does not load leaves both lists empty.
    void LoadImage(const std::string& path, int type);
    /// The same from R, G, B, A pixels already in memory (rows top-down).
    void SetPixels(const uint8_t* rgba, int width, int height);

    struct TPoint
    {
        float x, y;
    };
    std::vector<TPoint> points;
    std::vector<uint32_t> pixelColors;
    int width = 0;
    int height = 0;
    int imageType = eAlpha;
    std::string path;
};

/// One entry of the image table: a rectangle of the bound texture in 0..1.
struct ParticleImage
{
    float left = 0.0f;
    float top = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    float reserved[2] = {0.5f, 0.5f};
    float centerX = 0.5f;
    float centerY = 0.5f;
    /// height / width.
    float aspect = 1.0f;
};

inline uint32_t ColorCurve::Evaluate(float t) const
{
    const size_t n = colors.size();
    if (n <= 1)
        return n == 1 ? colors[0] : 0;
    const size_t i = particle_detail::FindSegment(keys.data(), std::min(keys.size(), n), t);
    if (i == 0)
        return colors[n - 1];
    const float f = particle_detail::SegmentFraction(keys.data(), i, t);
    const uint32_t a = colors[i - 1];
    const uint32_t b = colors[i];
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = float((a >> shift) & 0xFF);
        const float cb = float((b >> shift) & 0xFF);
        // Keys closer than a channel step give a huge fraction outside their segment, and a NaN
        // time gives NaN: clamped to the channel's range (NaN to 0) before the conversion.
        const float channel = ca + (cb - ca) * f;
        out |= uint32_t(channel > 0.0f ? int(std::min(channel, 255.0f)) : 0) << shift;
    }
    return out;
}

/// HSV in 0..255 to RGB in 0..255.
void HsvToRgb(float hue, float saturation, float value, float& red, float& green, float& blue);

constexpr int kParticleVertexBytes = 36;
constexpr int kParticleVertexFloats = kParticleVertexBytes / 4;
constexpr int kParticleBatchSize = 1000;
/// The most live particles of one system, whatever its maximum says: a billion asked for by a
/// script would be tens of gigabytes of records.
constexpr int kMaxLiveParticles = 100000;

class TParticles
{
  public:
    TParticles();
    ~TParticles();
    TParticles(TParticles&&) noexcept;
    TParticles& operator=(TParticles&&) noexcept;

    /// One 1/60 s step; the top level calls (false, 0, 0, true). Nothing without an emitter.
    void Update(bool asChild, float parentX, float parentY, bool updateChildren);
    /// Binds the texture, builds the vertices and draws them in batches of 1000 through the renderer's
    /// back end; nothing without emitter, renderer or images.
    void Draw();
    /// Fills the vertex scratch (4 vertices of 36 bytes per drawn record); the record count.
    int BuildVertices();
    /// Appends the description text (UTF-8).
    void ToLuaText(std::string& text) const;

    int creationRate = 0;
    /// Live particles at most; never more than kMaxLiveParticles.
    int maximum = 0;
    int liveCount = 0;
    int warmup = 0;
    std::unique_ptr<Emitter> emitter;
    std::vector<ParticleRecord> particles;
    std::vector<ParticleImage> images;
    std::vector<TParticles> children;
    std::vector<float> vertices;
    std::vector<std::string> imagePaths;
    std::unique_ptr<TPictureIO> picture;
    /// The pictures packed into one texture when the system has other than one image.
    std::unique_ptr<TTexture> atlas;
    bool randomImage = false;
    bool additive = true;
    double imageInterval = 0.0;
};

/// Frees the shader and the ring of vertex buffers all script systems draw with; call before
/// the back end that made them goes away (the next draw makes new ones).
void ReleaseParticleDrawResources();

/// `s` as a Lua string literal (quotes included) that reads back unchanged.
std::string LuaQuoted(const std::string& s);
