/*
 * Simulates particles driven by emitters, draws them in batches and writes their settings as Lua
 * table text. TParticles::Update advances the emitter, turns its emission curve into a whole
 * number of spawns, moves live records, reuses dead ones and only then appends new ones. Emitter
 * types differ mainly in SpawnParticle, which sets the common values, a position and then the
 * motion. Spawn values are read from curves at the emitter's normalized time, later changes at the
 * particle's age divided by its life. Draw turns the records into vertices and sends them through
 * buffers and a shader shared by all systems.
 */
#include "qjcommon/particleHaduken.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "baselib/wxstring.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/picture.h"
#include "qjcommon/pointScaling.h"

namespace
{

// Age added to a particle by each UpdateParticle call. The emitter's own clock runs on
// kAdvanceStep, so the two must not be taken for one another.
constexpr float kStep = 0.016f;
constexpr float kAdvanceStep = 0.0166f;
// Stands between the minimum and maximum curves in a flat list; ValueRange::ToLuaText writes the
// same value as text, so both places must change together.
constexpr float kRangeSeparator = -10000.0f;
/// The most particles one update may ask for (either sign), well inside int.
constexpr float kMaxEmitted = 1.0e9f;

// Batches take the buffers in turn, so a buffer is overwritten only after the other 49 have been
// used.
constexpr int kRingSize = 50;

/// Shared by every script system: created on the first draw, released with the back end.
struct TParticleDrawResources
{
    std::unique_ptr<TShader> shader;
    std::vector<std::unique_ptr<TBuffer>> buffers;
    // Index of the buffer used last; Draw advances it before each upload.
    int ring = 0;
};

TParticleDrawResources& DrawResources()
{
    static TParticleDrawResources s_resources;
    return s_resources;
}

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string& text, const char* format, ...)
{
    // Most numbers fit here, which avoids a temporary string. vsnprintf returns the full length
    // even when it cuts the text short, and that length decides whether a second pass is needed.
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0)
        return;
    if (size_t(n) < sizeof(buffer)) {
        text.append(buffer, size_t(n));
        return;
    }
    // Huge floats print long; write them again at their full length.
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    text.append(big.data(), size_t(n));
}

// Callers treat the value as a fraction in 0..1. Each call advances the shared generator, so
// adding, removing or reordering calls changes every later random value.
float Draw()
{
    return float(ParticleRandom().Next());
}

uint8_t ToByte(float v)
{
    // Visibility outside 0..1 must not turn into an out-of-range conversion; NaN (which no
    // comparison holds for) is nothing.
    return v > 0.0f ? uint8_t(std::min(v, 255.0f)) : 0;
}

} // namespace

void ColorCurve::Parse(const std::vector<float>& flat)
{
    // The list alternates key and colour: {0, 255, 1, 65280} gives keys {0, 1} and colours {255,
    // 65280}. Values are appended, so parsing twice into one curve joins both lists. Negative
    // colours wrap modulo 2^32.
    for (size_t i = 0; i < flat.size(); ++i) {
        if (i % 2 == 0)
            keys.push_back(flat[i]);
        else
            // Through a 64-bit int: colour literals above 2^31 stay whole, garbage never overflows,
            // and a colour that is no number at all is black.
            colors.push_back(std::isfinite(flat[i])
                                 ? uint32_t(int64_t(std::clamp(double(flat[i]), -4294967295.0, 4294967295.0)))
                                 : 0u);
    }
}

void ColorCurve::ToLuaText(std::string& text) const
{
    text += '{';
    // A list of odd length leaves a last key without a colour; the shorter count leaves it out of
    // the text.
    const size_t n = std::min(keys.size(), colors.size());
    for (size_t i = 0; i < n; ++i)
        Append(text, "%f,0x%x,", double(keys[i]), colors[i]);
    DropFinalComma(text, n);
    text += '}';
}

float ValueRange::Evaluate(float t, float r) const
{
    // r = 0 gives the minimum curve and r = 1 the maximum. With 2 and 6 at time t, r = 0.25 gives
    // 6 * 0.25 + 0.75 * 2 = 3.
    return maximum.Evaluate(t) * r + (1.0f - r) * minimum.Evaluate(t);
}

void ValueRange::Parse(const std::vector<float>& flat)
{
    // Two curves made of pairs have an even length, so one separator between them makes it odd:
    // {0, 1, -10000, 0, 3} gives minimum {0, 1} and maximum {0, 3}. An odd list without a
    // separator goes to the minimum alone.
    if (flat.size() % 2 == 1) {
        const auto split = std::find(flat.begin(), flat.end(), kRangeSeparator);
        minimum.Parse(std::vector<float>(flat.begin(), split));
        if (split != flat.end())
            maximum.Parse(std::vector<float>(split + 1, flat.end()));
        return;
    }
    // Without a separator both curves must have the same number of pairs: {0, 1, 0, 3} splits into
    // {0, 1} and {0, 3}.
    const auto half = flat.begin() + std::ptrdiff_t(flat.size() / 2);
    minimum.Parse(std::vector<float>(flat.begin(), half));
    maximum.Parse(std::vector<float>(half, flat.end()));
}

void ValueRange::ToLuaText(std::string& text) const
{
    text += '{';
    WriteCurvePairs(text, minimum.keys, minimum.values);
    // The separator is written even when a curve is empty, so curves of different lengths can be
    // told apart when the text is read back.
    text += "-10000,";
    WriteCurvePairs(text, maximum.keys, maximum.values);
    // With an empty maximum the comma after the separator stays, which Lua accepts in a table.
    if (!maximum.keys.empty() && text.back() == ',')
        text.pop_back();
    text += '}';
}

// Emitters

void Emitter::UpdateParticle(ParticleRecord& p)
{
    // The old position is needed below to find the direction of this step's movement.
    const float oldX = p.x;
    const float oldY = p.y;
    p.age += kStep;
    // Update calls this only while age is below life, so life is above zero here. Age has just
    // grown, so u can pass 1 on the last step.
    const float u = p.age / p.life;
    if (p.angularVelocity != 0.0f)
        p.direction += angularVelocityOverLife.Evaluate(u) * p.angularVelocity;
    // The random turn goes either way: a draw of 0.75 gives a factor of 0.5, a draw of 0.25 gives
    // -0.5. Particles without motion randomness take no draw.
    if (p.motionRandomness > 0.0f)
        p.direction += motionRandomnessOverLife.Evaluate(u) * (2.0f * Draw() - 1.0f) * p.motionRandomness;
    // Speed is the distance moved per call; it is not multiplied by kStep.
    const float speed = velocityOverLife.Evaluate(u) * p.velocity;
    p.x += std::cos(p.direction) * speed;
    p.y += std::sin(p.direction) * speed;
    // Weight shifts y directly and does not build up a velocity; only its curve changes the shift
    // over the particle's life.
    if (p.weight != 0.0f)
        p.y += weightOverLife.Evaluate(u) * p.weight;
    if (p.spin != 0.0f)
        p.rotation += spinOverLife.Evaluate(u) * p.spin;
    // Replaces the spin result and has to follow all movement, weight included. A step along +x
    // gives the plain offset; a step along +y gives the offset minus a quarter turn.
    if (directionToRotation)
        p.rotation = directionToRotationOffset - std::atan2(p.y - oldY, p.x - oldX);
    p.scale = sizeOverLife.Evaluate(u);
    p.visibility = visibilityOverLife.Evaluate(u) * p.visibilityBase;
    // Without a colour curve the particle keeps the colour it was spawned with. Red is the low
    // byte: 0xff8040 gives red 64, green 128 and blue 255.
    if (!colorOverLife.colors.empty()) {
        const uint32_t c = colorOverLife.Evaluate(u);
        p.red = uint8_t(c);
        p.green = uint8_t(c >> 8);
        p.blue = uint8_t(c >> 16);
    }
}

void Emitter::SpawnCommon(ParticleRecord& p)
{
    // All ranges are read at the emitter's current time, each with its own draw, so a particle can
    // be large and short-lived at once. Visibility itself is not set here; UpdateParticle derives
    // it from visibilityBase.
    const float t = normalizedTime;
    p.lastImageSwitch = 0.0f;
    p.age = 0.0f;
    p.life = life.Evaluate(t, Draw());
    p.visibilityBase = visibility.Evaluate(t, Draw());
    p.size = size.Evaluate(t, Draw());
    p.angularVelocity = angularVelocity.Evaluate(t, Draw());
    p.weight = weight.Evaluate(t, Draw());
    p.rotation = rotation.Evaluate(t, Draw());
    p.scale = sizeOverLife.Evaluate(0.0f);
    p.spin = spin.Evaluate(t, Draw());
    p.motionRandomness = motionRandomness.Evaluate(t, Draw());
}

void Emitter::SpawnMotion(ParticleRecord& p)
{
    // Kept apart from SpawnCommon so that emitters can draw their position in between; the order
    // of the draws depends on it.
    p.direction = emissionDirection.Evaluate(normalizedTime, Draw());
    p.velocity = velocity.Evaluate(normalizedTime, Draw());
}

void Emitter::SpawnParticle(ParticleRecord& p)
{
    // Sets no position: the record keeps the one it already has.
    SpawnCommon(p);
    SpawnMotion(p);
}

void Emitter::Advance(float dt)
{
    time += dt;
    if (time > duration) {
        // With loops at 0 the course restarts forever. Otherwise loopCount counts finished runs:
        // with loops = 2 the first end restarts at 0, and the second holds time at duration, so
        // curves are then read at their end.
        if (loops == 0) {
            time = 0.0f;
        } else if (loopCount < loops) {
            ++loopCount;
            time = loopCount < loops ? 0.0f : duration;
        } else {
            time = duration;
        }
    }
    // A duration of 0 or less (or NaN) has no course to run through: its time stays at the start,
    // where time / duration would be NaN for every curve read with it.
    normalizedTime = duration > 0.0f ? time / duration : 0.0f;
}

void PointEmitter::SpawnParticle(ParticleRecord& p)
{
    SpawnCommon(p);
    p.x = centerX;
    p.y = centerY;
    SpawnMotion(p);
}

void LineEmitter::SpawnParticle(ParticleRecord& p)
{
    SpawnCommon(p);
    // e runs from -1 to 1, so length is the distance from the centre to either end and the whole
    // line is twice as long.
    const float e = 2.0f * Draw() - 1.0f;
    p.x = centerX + e * cosAngle * length;
    p.y = centerY + e * sinAngle * length;
    SpawnMotion(p);
}

void LineEmitter::Advance(float dt)
{
    // SpawnParticle relies on these values, so Advance must run before the first spawn, as it does
    // in TParticles::Update.
    cosAngle = std::cos(angle);
    sinAngle = std::sin(angle);
    Emitter::Advance(dt);
}

void CircleEmitter::SpawnParticle(ParticleRecord& p)
{
    SpawnCommon(p);
    const double r1 = ParticleRandom().Next();
    const double r2 = ParticleRandom().Next();
    const float a = float(r2 * 6.28);
    // The square root spreads particles evenly over a full disc: with radius 10 and no inner
    // radius, r1 = 0.25 gives distance 5, and that inner circle holds a quarter of the area.
    const float distance = float(std::sqrt(r1)) * (radius - innerRadius) + innerRadius;
    p.x = centerX + std::cos(a) * distance;
    p.y = centerY - std::sin(a) * distance;
    SpawnMotion(p);
}

void SquareEmitter::SpawnParticle(ParticleRecord& p)
{
    SpawnCommon(p);
    // Pushes the offset outward past the inner radius on either side: with radius 10 and
    // innerRadius 4, r = 0.75 gives 7 and r = 0.25 gives -7. Both axes skip the middle band, so
    // particles land in four corner squares.
    auto offset = [this](float r) {
        const float o = (radius - innerRadius) * (2.0f * r - 1.0f);
        return o > 0.0f ? innerRadius + o : o - innerRadius;
    };
    const float ox = offset(Draw());
    const float oy = offset(Draw());
    p.x = centerX + ox;
    p.y = centerY + oy;
    SpawnMotion(p);
}

void BoxEmitter::SpawnParticle(ParticleRecord& p)
{
    SpawnCommon(p);
    const float r1 = Draw();
    const float r2 = Draw();
    // sizeX and sizeY are full extents, so particles reach half of each to either side. The second
    // draw goes to x and the first to y.
    p.x = centerX + (r2 - 0.5f) * sizeX;
    p.y = centerY + (r1 - 0.5f) * sizeY;
    SpawnMotion(p);
}

void ImageEmitter::SpawnParticle(ParticleRecord& p)
{
    SpawnCommon(p);
    // Without points, as after a failed load, the record's position is left alone.
    if (!points.empty()) {
        // Picks one solid pixel: with 101 points a draw of 0.5 gives index 50. The upper bound
        // matters because float rounding can push the product past the last index.
        const size_t k = std::min(size_t(float(points.size() - 1) * Draw()), points.size() - 1);
        p.x = centerX + (points[k].x - float(width / 2));
        p.y = centerY + (points[k].y - float(height / 2));
        // pixelColors runs parallel to points, so k serves both. For other image types the
        // particle keeps its earlier colour.
        if (imageType == eColor && k < pixelColors.size()) {
            p.red = uint8_t(pixelColors[k]);
            p.green = uint8_t(pixelColors[k] >> 8);
            p.blue = uint8_t(pixelColors[k] >> 16);
        }
    }
    SpawnMotion(p);
}

void ImageEmitter::SetPixels(const uint8_t* rgba, int w, int h)
{
    points.clear();
    pixelColors.clear();
    width = w;
    height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows are expected without padding, four bytes per pixel.
            const uint8_t* px = rgba + (size_t(y) * size_t(w) + size_t(x)) * 4;
            // Pixels less than about half opaque emit nothing.
            if (px[3] < 128)
                continue;
            points.push_back({float(x), float(y)});
            if (imageType == eColor)
                pixelColors.push_back(uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 |
                                      uint32_t(px[3]) << 24);
        }
    }
}

void ImageEmitter::LoadImage(const std::string& imagePath, int type)
{
    // Path and type are stored before loading, so ToLuaText can write them even when the picture
    // fails. SetPixels also needs the type to decide whether to keep colours.
    path = imagePath;
    imageType = type;
    points.clear();
    pixelColors.clear();
    if (imagePath.empty())
        return;
    TPictureIO picture;
    // Mode 2: decoded pixels only, no texture.
    if (!picture.Load(FromUTF8(imagePath), 2) || !picture.GetData())
        return;
    const int w = picture.GetBufferWidth();
    const int h = picture.GetBufferHeight();
    const int bpp = picture.GetBytesPerPixel();
    if (w <= 0 || h <= 0 || (bpp != 4 && bpp != 3))
        return;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = picture.GetRow(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* out = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Copies three or four bytes into a four-byte pixel; a picture without alpha counts as
            // fully opaque and so passes the alpha test in SetPixels.
            std::memcpy(out, row + size_t(x) * size_t(bpp), size_t(bpp));
            if (bpp == 3)
                out[3] = 255;
        }
    }
    SetPixels(rgba.data(), w, h);
}

// Description text

std::string LuaQuoted(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 32 || u == 127) {
            // Lua reads up to three digits after a backslash, so the padding matters: a newline
            // followed by 5 becomes \0105, while \105 would be read as the letter i. Bytes from
            // 128 up pass through unchanged, which keeps UTF-8 whole.
            Append(out, "\\%03d", int(u));
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

void Emitter::WriteBody(std::string& text) const
{
    // The body starts without a comma, so the caller's text before it must end with one.
    Append(text, "center={%f,%f", double(centerX), double(centerY));
    Append(text, "},length=%f", double(length));
    Append(text, ",angle=%f", double(angle));
    Append(text, ",sizeX=%f", double(sizeX));
    Append(text, ",sizeY=%f", double(sizeY));
    Append(text, ",radius=%f", double(radius));
    Append(text, ",innerRadius=%f", double(innerRadius));
    Append(text, ",duration=%f", double(duration));
    Append(text, ",loops=%f", double(loops));
    text += directionToRotation ? ",directionToRotation=true" : ",directionToRotation=false";
    Append(text, ",directionToRotationOffset=%f", double(directionToRotationOffset));
    const std::pair<const char*, const ValueRange*> ranges[] = {
        {",emissionDirection=", &emissionDirection}, {",visibility=", &visibility}, {",velocity=", &velocity},
        {",life=", &life}, {",size=", &size}, {",spin=", &spin}, {",rotation=", &rotation},
        {",angularVelocity=", &angularVelocity}, {",motionRandomness=", &motionRandomness}, {",weight=", &weight},
    };
    for (const auto& [name, range] : ranges) {
        text += name;
        range->ToLuaText(text);
    }
    const std::pair<const char*, const Curve*> curves[] = {
        {",velocityOverLife=", &velocityOverLife},
        {",angularVelocityOverLife=", &angularVelocityOverLife},
        {",motionRandomnessOverLife=", &motionRandomnessOverLife},
        {",sizeOverLife=", &sizeOverLife},
        {",spinOverLife=", &spinOverLife},
        {",weightOverLife=", &weightOverLife},
        {",visibilityOverLife=", &visibilityOverLife},
        {",numberOfEmitted=", &numberOfEmitted},
    };
    for (const auto& [name, curve] : curves) {
        text += name;
        curve->ToLuaText(text);
    }
    text += ",colorOverLife=";
    colorOverLife.ToLuaText(text);
}

void Emitter::WriteTyped(std::string& text, const char* name) const
{
    Append(text, "{emitterType=\"%s\",", name);
    WriteBody(text);
    text += '}';
}

void Emitter::ToLuaText(std::string& text) const
{
    WriteTyped(text, "basic");
}

void PointEmitter::ToLuaText(std::string& text) const
{
    WriteTyped(text, "point");
}

void LineEmitter::ToLuaText(std::string& text) const
{
    WriteTyped(text, "line");
}

void CircleEmitter::ToLuaText(std::string& text) const
{
    WriteTyped(text, "circle");
}

void SquareEmitter::ToLuaText(std::string& text) const
{
    WriteTyped(text, "square");
}

void BoxEmitter::ToLuaText(std::string& text) const
{
    WriteTyped(text, "box");
}

void ImageEmitter::ToLuaText(std::string& text) const
{
    // Does not go through WriteTyped because the image fields stand between the type and the
    // shared body.
    text += "{emitterType=\"image\",image=";
    text += LuaQuoted("zorpath:" + path);
    text += imageType == eAlpha ? ",imageType=\"alpha\"," : ",imageType=\"color\",";
    WriteBody(text);
    text += '}';
}

// The system

void HsvToRgb(float h, float s, float v, float& red, float& green, float& blue)
{
    // h, s and v run from 0 to 255, and the factor is 360 / 255. With s = 0 the hue is not used
    // and the result is grey.
    const float hue = s != 0.0f ? h * 1.4117647f : -1.0f;
    const float sat = s / 255.0f;
    const float val = v / 255.0f;
    float r = val, g = val, b = val;
    if (sat != 0.0f) {
        float hh = hue;
        if (hh == 360.0f)
            hh = 0.0f;
        hh /= 60.0f;
        // The whole part picks one of six sectors and f is the position within it: h = 100 with
        // full s and v gives about 2.353, sector 2, and so red 0, green 255 and blue about 90.
        const int i = int(std::floor(hh));
        const float f = hh - float(i);
        const float p = (1.0f - sat) * val;
        const float q = (1.0f - f * sat) * val;
        const float t = (1.0f - (1.0f - f) * sat) * val;
        switch (i) {
        case 0: r = val, g = t, b = p; break;
        case 1: r = q, g = val, b = p; break;
        case 2: r = p, g = val, b = t; break;
        case 3: r = p, g = q, b = val; break;
        case 4: r = t, g = p, b = val; break;
        default: r = val, g = p, b = q; break;
        }
    }
    red = r * 255.0f;
    green = g * 255.0f;
    blue = b * 255.0f;
}

// A moved-from system no longer holds a picture, so Draw tests the pointer before using it.
TParticles::TParticles() : picture(std::make_unique<TPictureIO>()) {}
TParticles::~TParticles() = default;
TParticles::TParticles(TParticles&&) noexcept = default;
TParticles& TParticles::operator=(TParticles&&) noexcept = default;

// A child is updated in two kinds of call. For each parent record it gets updateChildren = false:
// it may spawn at that record's position but moves nothing. At the end of the parent's update it
// gets updateChildren = true: its particles move but none are spawned. The child's emitter clock
// advances in both.
void TParticles::Update(bool asChild, float parentX, float parentY, bool updateChildren)
{
    if (!emitter)
        return;
    emitter->Advance(kAdvanceStep);
    emitter->emissionAccumulator += emitter->numberOfEmitted.Evaluate(emitter->normalizedTime);
    // A count beyond any particle list, or not finite, must not overflow the conversion.
    if (!std::isfinite(emitter->emissionAccumulator))
        emitter->emissionAccumulator = 0.0f;
    // Fractions carry over between updates: at 0.4 per update the third reaches 1.2, spawns one
    // and keeps 0.2. The finite test comes first because clamp would let NaN through.
    emitter->emissionAccumulator = std::clamp(emitter->emissionAccumulator, -kMaxEmitted, kMaxEmitted);
    const int n = int(emitter->emissionAccumulator);
    emitter->emissionAccumulator -= float(n);
    int created = 0;
    // At least 1, so that the modulo on the image index cannot divide by zero.
    const int imageCount = std::max(int(images.size()), 1);
    const int limit = std::min(maximum, kMaxLiveParticles);

    for (ParticleRecord& p : particles) {
        for (TParticles& child : children)
            child.Update(true, p.x, p.y, false);
        // An age of -1 marks a dead record that is free for reuse; living ages start at 0 and only
        // grow.
        if (p.age != -1.0f && p.age < p.life) {
            if (!(asChild && !updateChildren))
                emitter->UpdateParticle(p);
            if (!randomImage && double(p.age - p.lastImageSwitch) > imageInterval) {
                p.lastImageSwitch = p.age;
                // A compare instead of a division per particle and step; the same as the modulo.
                if (++p.imageIndex >= imageCount)
                    p.imageIndex %= imageCount;
            }
        } else if ((asChild && updateChildren) || created >= n || liveCount >= limit) {
            // A record that is already dead has left liveCount before and must not be subtracted
            // again.
            if (p.age != -1.0f) {
                p.age = -1.0f;
                --liveCount;
            }
        } else {
            // A record that expired but was not yet marked dead still counts as live, so only a
            // marked one raises the count.
            if (p.age == -1.0f)
                ++liveCount;
            ++created;
            emitter->SpawnParticle(p);
            if (asChild) {
                // Set after the spawn so that the parent's position replaces the one chosen by the
                // emitter.
                p.x = parentX;
                p.y = parentY;
            }
        }
    }

    if (!(asChild && updateChildren)) {
        // Appending waits until the loop over particles is done, since growing the vector there
        // would invalidate its iterators. Reused records count too: with n = 10, creationRate 4
        // and three reused, one new record is added. Spawns left over are dropped, not carried on.
        while (created < creationRate && created < n && liveCount < limit) {
            ParticleRecord p;
            if (asChild) {
                // Set before the spawn, so it lasts only with an emitter that leaves the position
                // alone.
                p.x = parentX;
                p.y = parentY;
            }
            float r, g, b;
            // Starts with a random hue at full saturation, which stays unless an image emitter or
            // a colour curve replaces it.
            HsvToRgb(float(ParticleRandom().Next() * 255.0), 255.0f, 255.0f, r, g, b);
            p.red = uint8_t(r);
            p.green = uint8_t(g);
            p.blue = uint8_t(b);
            // Keeps the new particle unseen until its first UpdateParticle computes a visibility.
            p.visibility = 0.0f;
            emitter->SpawnParticle(p);
            // Taking off 0.001 keeps the index below the count: four images give at most 3.
            p.imageIndex = randomImage ? int(ParticleRandom().Next() * (double(images.size()) - 0.001)) : 0;
            p.imageIndex = std::max(p.imageIndex, 0);
            particles.push_back(p);
            ++liveCount;
            ++created;
        }
    }

    if (updateChildren) {
        for (TParticles& child : children)
            child.Update(true, 0.0f, 0.0f, true);
    }
}

int TParticles::BuildVertices()
{
    // The buffer only grows, so it can hold old vertices at its end; the returned count tells how
    // many particles are current.
    if (vertices.size() < particles.size() * 4 * kParticleVertexFloats)
        vertices.resize(particles.size() * 4 * kParticleVertexFloats);
    if (images.empty())
        return 0;
    int drawn = 0;
    float* out = vertices.data();
    // Locals, and the colour stored as a float's bits: a byte store could alias the lists'
    // own pointers and make every particle read them again.
    const ParticleImage* const imageTable = images.data();
    const size_t imageCount = images.size();
    for (const ParticleRecord& p : particles) {
        if (p.age > p.life)
            continue;
        // The cast turns a negative index into a huge one, so one comparison covers both ends and
        // falls back to the first image.
        const size_t index = size_t(p.imageIndex) < imageCount ? size_t(p.imageIndex) : 0;
        const ParticleImage& m = imageTable[index];
        // A frame without area stands for a picture that did not load.
        if (!(m.width > 0.0f && m.height > 0.0f))
            continue;
        const float s = p.size;
        // size is the height and aspect is height divided by width: size 60 with aspect 2 gives a
        // width of 30. With a centre of 0.5, a particle at x = 100 then spans 85 to 115.
        const float w = s / m.aspect;
        const float e = m.centerX;
        const float f = m.centerY;
        const float xs[4] = {p.x - e * w, p.x + (1.0f - e) * w, p.x + (1.0f - e) * w, p.x - e * w};
        const float ys[4] = {p.y - f * s, p.y - f * s, p.y + (1.0f - f) * s, p.y + (1.0f - f) * s};
        const float us[4] = {m.left, m.left + m.width, m.left + m.width, m.left};
        const float vs[4] = {m.top, m.top, m.top + m.height, m.top + m.height};
        // Colours are multiplied by visibility in advance, which fits the source factor of one
        // that Draw sets.
        const uint8_t color[4] = {ToByte(float(p.red) * p.visibility), ToByte(float(p.green) * p.visibility),
                                  ToByte(float(p.blue) * p.visibility), ToByte(255.0f * p.visibility)};
        const float colorBits = std::bit_cast<float>(color);
        for (int c = 0; c < 4; ++c) {
            out[0] = xs[c];
            out[1] = ys[c];
            out[2] = us[c];
            out[3] = vs[c];
            out[4] = colorBits;
            // Every corner carries the particle's centre, rotation and scale because the corner
            // positions above are neither rotated nor scaled.
            out[5] = p.x;
            out[6] = p.y;
            out[7] = p.rotation;
            out[8] = p.scale;
            out += kParticleVertexFloats;
        }
        ++drawn;
    }
    return drawn;
}

void TParticles::Draw()
{
    if (!emitter)
        return;
    // The cast gives null for any renderer other than the OpenGL one, and nothing is drawn then.
    auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    if (!renderer || !backEnd)
        return;
    if (atlas) {
        atlas->Bind(0);
    } else if (picture && picture->GetSprite()) {
        if (TTexture* texture = renderer->GetDeviceTexture(picture->GetSprite()))
            texture->Bind(0);
    }
    if (images.empty())
        return;

    TParticleDrawResources& res = DrawResources();
    // Filled once for all systems. If no shader could be created, later draws stop at the test
    // below until ReleaseParticleDrawResources empties the list.
    if (res.buffers.empty()) {
        for (int i = 0; i < kRingSize; ++i)
            res.buffers.emplace_back(backEnd->CreateBuffer(0, true, kParticleBatchSize * 4 * kParticleVertexBytes));
        res.shader.reset(backEnd->CreateShader());
    }
    if (!res.shader)
        return;
    // Loading is tried again on each draw for as long as the shader is not valid.
    if (!res.shader->IsValid())
        res.shader->Load("particleHaduken.bin");
    res.shader->Use();
    res.shader->SetMatrix4("mvp_mat", renderer->GetProjection());
    res.shader->SetInt("texel", 0);

    const int count = BuildVertices();
    const int color = res.shader->GetAttributeLocation("color");
    const int position = res.shader->GetAttributeLocation("position");
    const int uv = res.shader->GetAttributeLocation("uv");
    const int center = res.shader->GetAttributeLocation("center");
    const int rotation = res.shader->GetAttributeLocation("rotation");
    const int scale = res.shader->GetAttributeLocation("scale");
    for (int first = 0; first < count; first += kParticleBatchSize) {
        const int batch = std::min(kParticleBatchSize, count - first);
        res.ring = (res.ring + 1) % kRingSize;
        TBuffer* buffer = res.buffers[size_t(res.ring)].get();
        buffer->Upload(batch * 4 * kParticleVertexBytes, vertices.data() + size_t(first) * 4 * kParticleVertexFloats);
        buffer->Bind();
        // The offsets are in bytes and must match the floats written by BuildVertices: 16 is slot
        // 4, 20 is slot 5, 28 is slot 7 and 32 is slot 8.
        backEnd->SetVertexAttribute(color, 4, kParticleVertexBytes, 16, 1);
        backEnd->SetVertexAttribute(position, 2, kParticleVertexBytes, 0, 4);
        backEnd->SetVertexAttribute(uv, 2, kParticleVertexBytes, 8, 4);
        backEnd->SetVertexAttribute(center, 2, kParticleVertexBytes, 20, 4);
        backEnd->SetVertexAttribute(rotation, 1, kParticleVertexBytes, 28, 4);
        backEnd->SetVertexAttribute(scale, 1, kParticleVertexBytes, 32, 4);
        // Additive particles brighten what lies beneath; the others cover it according to their
        // alpha.
        const int destination = additive ? eBlendOne : eBlendInvSrcAlpha;
        backEnd->SetBlendFunc(eBlendOne, destination, eBlendOne, destination);
        renderer->EnsureQuadIndices(batch);
        // A quad has four vertices but six indices, for two triangles.
        backEnd->DrawIndexedTriangles(0, batch * 6);
    }
    for (TParticles& child : children)
        child.Draw();
    // Whatever is drawn next gets the normal blending back, even after an additive system.
    backEnd->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
}

void ReleaseParticleDrawResources()
{
    // An empty buffer list makes the next Draw create everything afresh, so drawing can go on
    // after a release.
    TParticleDrawResources& res = DrawResources();
    res.buffers.clear();
    res.shader.reset();
    res.ring = 0;
}

void TParticles::ToLuaText(std::string& text) const
{
    Append(text, "{warmup=%d,creationRate=%d,maximum=%d,transferMode=\"%s\",images={", warmup, creationRate, maximum,
           additive ? "add" : "blend");
    // Each path ends with a comma, the last one too, which Lua accepts.
    for (const std::string& path : imagePaths) {
        text += LuaQuoted("zorpath:" + path);
        text += ',';
    }
    text += "},imageChoice=";
    // The field holds either the word for a random image or the time between image changes, so the
    // interval is not written for random images.
    if (randomImage)
        text += "\"rnd\"";
    else
        Append(text, "%f", imageInterval);
    text += ",emitter=";
    if (emitter)
        emitter->ToLuaText(text);
    else
        text += "{}";
    text += '}';
}
