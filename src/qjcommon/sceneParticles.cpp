/*
 * Turns Particle rows into running emitters and, on a separate path, into a binary file and back.
 * Load makes an emitter and a picture for each linked row; Init fills the emitter, makes a first
 * step and then runs the lead time against a work bound that the emitters share. The file path
 * goes through TParticleFile: import parses the bytes and stores the struct in the row, export
 * reads the row and writes the bytes. Parsing and writing must keep the same word order.
 */
#include "qjcommon/sceneParticles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "datastruct/datagrp.h"
#include "datastruct/zorobjref.h"
#include "graphicslib/picture.h"
#include "qjcommon/particleLead.h"
#include "qjtables/xmlNames.h"

namespace
{

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
// 1048576 bytes, far above what a file needs: version 6 with an empty texture path takes 4968.
// Import reads no further than this.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr int kCurve = kParticleCurveSize;

/// Words 1 to 28 of the file; the float ones are marked.
struct THeadField
{
    int field;
    bool isFloat;
};
// Entry i describes word i + 1, so the order is the file layout and must not change. Entries 24 to
// 27 are the stage colours, which Init also looks up here by index.
constexpr THeadField kHead[28] = {
    {XmlId::ParticleMaterialMode, false}, {XmlId::ParticleTilesX, false},       {XmlId::ParticleTilesY, false},
    {XmlId::ParticleType, false},         {XmlId::ParticlePosX, false},         {XmlId::ParticlePosY, false},
    {XmlId::ParticleRotationX, false},    {XmlId::ParticleRotationZ, false},    {XmlId::ParticleEmitterType, false},
    {XmlId::ParticlePhiX, false},         {XmlId::ParticlePhiY, false},         {XmlId::ParticleEmitterSizeX, false},
    {XmlId::ParticleEmitterSizeY, false}, {XmlId::ParticleEmitterSizeZ, false}, {XmlId::ParticleMaxParticles, false},
    {XmlId::ParticlePerTime, true},       {XmlId::ParticleMinSize, true},       {XmlId::ParticleMaxSize, true},
    {XmlId::ParticleMinVelocity, true},   {XmlId::ParticleMaxVelocity, true},   {XmlId::ParticleMinLife, false},
    {XmlId::ParticleMaxLife, false},      {XmlId::ParticleMinColor, false},     {XmlId::ParticleMaxColor, false},
    {XmlId::ParticleBlendColor0, false},  {XmlId::ParticleBlendColor1, false},  {XmlId::ParticleBlendColor2, false},
    {XmlId::ParticleBlendColor3, false},
};
constexpr int kStageCurves[4] = {XmlId::ParticleBlendColorCurve0, XmlId::ParticleBlendColorCurve1,
                                 XmlId::ParticleBlendColorCurve2, XmlId::ParticleBlendColorCurve3};
constexpr int kStagePoints[4] = {XmlId::ParticleColorControlPoints0, XmlId::ParticleColorControlPoints1,
                                 XmlId::ParticleColorControlPoints2, XmlId::ParticleColorControlPoints3};
// In the order of TParticleFile::force. Entries 1 and 2, the rotations, are ints in the row but
// floats in the file, so both row functions treat those two indices apart.
constexpr int kForceFields[7] = {XmlId::ParticleForceStrength, XmlId::ParticleForceRotationX,
                                 XmlId::ParticleForceRotationZ, XmlId::ParticleForceXPos,
                                 XmlId::ParticleForceYPos,      XmlId::ParticleForceZPos,
                                 XmlId::ParticleForceBlend};

/// The curve when it has exactly 100 entries, else fill.
void ReadCurve(const TZorObjRef& row, int field, float fill, float* out)
{
    std::vector<float> list;
    row.GetFloats(field, list);
    if (list.size() == size_t(kCurve))
        std::copy(list.begin(), list.end(), out);
    else
        std::fill(out, out + kCurve, fill);
}

void ReadPoints(const TZorObjRef& row, int field, int32_t* out)
{
    std::vector<int32_t> list;
    row.GetInts(field, list);
    if (list.size() == size_t(kCurve)) {
        std::copy(list.begin(), list.end(), out);
        return;
    }
    // The fallback marks just the first and the last position, the same pattern that parsing gives
    // the tile points of files before version 4.
    std::fill(out, out + kCurve, 0);
    out[0] = out[kCurve - 1] = 1;
}

TVector3 Rotated(float degreesX, float degreesZ)
{
    // Starts from the unit vector along +y, so 0 and 0 degrees give (0, 1, 0). The x rotation must
    // stay before the z rotation, since swapping them gives another direction.
    TVector3 v(0.0f, 1.0f, 0.0f);
    v.RotateX(degreesX * kDegrees);
    v.RotateZ(degreesZ * kDegrees);
    return v;
}

// A cursor over bytes that it does not own, so the buffer must outlive it. Word, Int and Float
// check no bounds: callers ask Has first for as many words as they will read. Text checks for
// itself.
class TWordReader
{
  public:
    TWordReader(const uint8_t* data, size_t size) : m_pData(data), m_iSize(size) {}
    bool Has(size_t words) const { return m_iPos + words * 4 <= m_iSize; }
    uint32_t Word()
    {
        const uint8_t* p = m_pData + m_iPos;
        m_iPos += 4;
        // Built from single bytes, so neither the host's byte order nor the alignment of the data
        // matters: 06 00 00 00 gives 6.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t Int() { return int32_t(Word()); }
    float Float() { return std::bit_cast<float>(Word()); }
    /// UTF-16 units up to a 0 unit, then to the next multiple of 4 bytes; false without the 0.
    bool Text(std::u16string& out)
    {
        out.clear();
        while (m_iPos + 2 <= m_iSize) {
            const char16_t unit = char16_t(m_pData[m_iPos] | m_pData[m_iPos + 1] << 8);
            m_iPos += 2;
            if (unit == 0) {
                // Rounds up to a multiple of 4 counted from the start of the data: position 10
                // goes to 12, and 12 stays. The check after it refuses a file that ends within the
                // filler.
                m_iPos = (m_iPos + 3) & ~size_t(3);
                return m_iPos <= m_iSize;
            }
            out.push_back(unit);
        }
        return false;
    }

  private:
    const uint8_t* m_pData;
    size_t m_iSize;
    size_t m_iPos = 0;
};

void PutWord(std::vector<uint8_t>& out, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(w >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    PutWord(out, std::bit_cast<uint32_t>(f));
}

// Curve value and point alternate in the file, 100 pairs or 800 bytes a block, although the row
// keeps them as two lists.
void PutBlock(std::vector<uint8_t>& out, const float* curve, const int32_t* points)
{
    for (int i = 0; i < kCurve; ++i) {
        PutFloat(out, curve[i]);
        PutWord(out, uint32_t(points[i]));
    }
}

bool ReadBlock(TWordReader& in, float* curve, int32_t* points)
{
    if (!in.Has(2 * kCurve))
        return false;
    for (int i = 0; i < kCurve; ++i) {
        curve[i] = in.Float();
        points[i] = in.Int();
    }
    return true;
}

void StoreBlock(const TZorObjRef& row, int curveField, int pointField, const float* curve, const int32_t* points)
{
    row.SetFloats(curveField, std::vector<float>(curve, curve + kCurve), eWriteOnChange);
    row.SetInts(pointField, std::vector<int32_t>(points, points + kCurve), eWriteOnChange);
}

} // namespace

// Works in a fixed order: material, shape and allocation, then the limits, colours, forces and
// curves, and only then the first Update and the lead time, which run on the filled members. An
// empty handle changes nothing and leaves leadWork alone.
bool TGParticleEmitter::Init(const TZorObjRef& row, int64_t* leadWork)
{
    if (row.IsEmpty())
        return false;
    const int mode = row.GetInt(XmlId::ParticleMaterialMode);
    if (mode >= 0 && mode <= 2)
        m_iMaterialMode = mode;
    m_iTilesX = row.GetInt(XmlId::ParticleTilesX);
    m_iTilesY = row.GetInt(XmlId::ParticleTilesY);
    const int type = row.GetInt(XmlId::ParticleType);
    const int particleType = (type >= 0 && type <= 3) ? type : eParticlePoints;

    const TVector3 direction =
        Rotated(float(row.GetInt(XmlId::ParticleRotationX)), float(row.GetInt(XmlId::ParticleRotationZ)));
    const float posX = float(row.GetInt(XmlId::ParticlePosX));
    const float posY = float(row.GetInt(XmlId::ParticlePosY));
    const float spreadX = float(row.GetInt(XmlId::ParticlePhiX)) * kDegrees;
    const float spreadY = float(row.GetInt(XmlId::ParticlePhiY)) * kDegrees;
    switch (row.GetInt(XmlId::ParticleEmitterType)) {
    case 1:
        SetPointEmitter(TVector3(posX, posY, 0.0f), direction, spreadX, spreadY);
        break;
    case 2: {
        // Half sizes, as the box is centred on the position and on z = 0: x position 10 and size
        // 100 give -40 to 60.
        const TVector3 h(float(row.GetInt(XmlId::ParticleEmitterSizeX)) * 0.5f,
                         float(row.GetInt(XmlId::ParticleEmitterSizeY)) * 0.5f,
                         float(row.GetInt(XmlId::ParticleEmitterSizeZ)) * 0.5f);
        SetBoxEmitter(TVector3(posX - h.x, posY - h.y, -h.z), TVector3(posX + h.x, posY + h.y, h.z), direction,
                      spreadX, spreadY);
        break;
    }
    default:
        break;
    }
    Allocate(row.GetInt(XmlId::ParticleMaxParticles), particleType);

    m_fParticlesPerStep = row.GetFloat(XmlId::ParticlePerTime);
    m_fSizeMin = row.GetFloat(XmlId::ParticleMinSize);
    m_fSizeMax = row.GetFloat(XmlId::ParticleMaxSize);
    m_fVelocityMin = row.GetFloat(XmlId::ParticleMinVelocity);
    m_fVelocityMax = row.GetFloat(XmlId::ParticleMaxVelocity);
    m_iLifeMin = row.GetInt(XmlId::ParticleMinLife);
    m_iLifeMax = row.GetInt(XmlId::ParticleMaxLife);
    m_iColorMin = row.GetInt(XmlId::ParticleMinColor);
    m_iColorMax = row.GetInt(XmlId::ParticleMaxColor);
    m_iActiveStages = row.GetInt(XmlId::ParticleActiveStages);
    for (int s = 0; s < 4; ++s) {
        m_stageColors[s] = row.GetInt(kHead[24 + s].field);
        ReadCurve(row, kStageCurves[s], 0.0f, m_stageCurves[s]);
    }

    const int force = row.GetInt(XmlId::ParticleForceType);
    m_iForceType = (force >= 0 && force <= 2) ? force : eForceDirectional;
    m_fForceStrength = row.GetFloat(XmlId::ParticleForceStrength);
    m_fForceRotationX = float(row.GetInt(XmlId::ParticleForceRotationX)) * kDegrees;
    m_fForceRotationZ = float(row.GetInt(XmlId::ParticleForceRotationZ)) * kDegrees;
    // The force starts as a unit vector pointing down y, is turned and then scaled: strength 2
    // without rotation gives (0, -2, 0). The angles are already in radians here.
    m_forceVector = TVector3(0.0f, -1.0f, 0.0f);
    m_forceVector.RotateX(m_fForceRotationX);
    m_forceVector.RotateZ(m_fForceRotationZ);
    m_forceVector *= m_fForceStrength;
    m_forceCentre = TVector3(row.GetFloat(XmlId::ParticleForceXPos), row.GetFloat(XmlId::ParticleForceYPos),
                             row.GetFloat(XmlId::ParticleForceZPos));
    m_fForceBlend = row.GetFloat(XmlId::ParticleForceBlend);

    ReadCurve(row, XmlId::ParticleBlendSizeCurve, 1.0f, m_sizeCurve);
    m_iMaxTile = row.GetInt(XmlId::ParticleBlendMaxTile);
    ReadCurve(row, XmlId::ParticleBlendTilesCurve, 1.0f, m_tileCurve);

    Update();
    const TZorObjRef container = row.GetParent();
    const int leadTime = container.GetInt(XmlId::ParticleContainerLeadTime);
    // 40 steps per second of lead time, so 2 gives 80. The product is made in 64 bits because
    // 3000000 * 1000 overflows an int, and a negative time becomes 0 steps.
    const int64_t steps = std::max<int64_t>(int64_t(leadTime) * 1000 / 25, 0);
    if (steps > 0) {
        const wxString what = wxString::Format(u"Particle container \"%s\": the lead time of %d s",
                                               container.GetName().c_str(), leadTime);
        // Each callback makes one step and answers with the particle count after it. The bound
        // passed last is what the shared leadWork still holds, at least 0, or the full bound
        // without one.
        const TParticleLeadRun run = RunParticleLead(
            steps, steps, what,
            [this] {
                Update();
                return int64_t{m_iCount};
            },
            leadWork ? std::max<int64_t>(*leadWork, 0) : kMaxParticleLeadWork);
        // Charges the work to the shared bound, so that emitters later in the container get only
        // the rest.
        if (leadWork)
            *leadWork -= run.work;
    }
    return true;
}

bool TGParticleSystem::Load(const TZorObjRef& container, int viewWidth, int viewHeight)
{
    Clear();
    if (container.IsEmpty())
        return false;
    m_fCameraZ = container.GetFloat(XmlId::ParticleContainerCameraZPosition);
    m_fZoom = container.GetFloat(XmlId::ParticleContainerCameraZoom);
    SetViewSize(viewWidth, viewHeight);
    TZorObjList rows;
    container.GetLinksSorted(XmlId::ParticleContainerParticles, rows);
    // The scene shows nothing until every emitter's lead time has run: they share one bound.
    int64_t leadWork = kMaxParticleLeadWork;
    for (const TZorObjRef row : rows) {
        auto emitter = std::make_unique<TGParticleEmitter>();
        // Init runs the lead time: its particles are placed with the scale of the view.
        emitter->m_fWorldScale = GetWorldScale();
        emitter->Init(row, &leadWork);
        // Emitter and picture are appended in the same pass whatever Init or the loading gives, so
        // index i in both lists means the same row.
        m_emitters.push_back(std::move(emitter));
        auto picture = std::make_unique<TPictureIO>();
        picture->LoadWithoutTrim(row.GetPath(XmlId::ParticleTexture));
        m_pictures.push_back(std::move(picture));
    }
    return true;
}

bool ParseParticleFile(const uint8_t* data, size_t size, TParticleFile& out)
{
    TWordReader in(data, size);
    if (!in.Has(1))
        return false;
    // Filled apart from out and moved there at the very end, so that each early return leaves the
    // caller's struct as it was.
    TParticleFile file;
    file.version = in.Int();
    // There is no upper limit: a version above 6 is read by the layout of 6, and bytes after that
    // are ignored. Version 1 needs 1037 words, or 4148 bytes.
    if (file.version < 1 || !in.Has(28))
        return false;
    for (uint32_t& w : file.head)
        w = in.Word();
    for (int s = 0; s < 4; ++s) {
        if (!ReadBlock(in, file.stageCurves[s], file.stagePoints[s]))
            return false;
    }
    if (!in.Has(8))
        return false;
    file.forceType = in.Int();
    for (float& f : file.force)
        f = in.Float();
    if (!ReadBlock(in, file.sizeCurve, file.sizePoints))
        return false;
    if (file.version >= 2 && !in.Text(file.texture))
        return false;
    // Each later part has its own version gate, and a file without the part keeps the struct's
    // default: version 2 gets activeStages 1, version 4 maxTile -1, version 5 the default camera.
    if (file.version >= 3) {
        if (!in.Has(1))
            return false;
        file.activeStages = in.Int();
    }
    if (file.version >= 4 && !ReadBlock(in, file.tileCurve, file.tilePoints))
        return false;
    if (file.version < 4) {
        std::fill(std::begin(file.tileCurve), std::end(file.tileCurve), 0.0f);
        std::fill(std::begin(file.tilePoints), std::end(file.tilePoints), 0);
        file.tilePoints[0] = file.tilePoints[kCurve - 1] = 1;
    }
    if (file.version > 4) {
        if (!in.Has(1))
            return false;
        file.maxTile = in.Int();
    }
    if (file.version > 5) {
        if (!in.Has(2))
            return false;
        file.cameraZ = in.Float();
        file.cameraZoom = in.Float();
    }
    out = std::move(file);
    return true;
}

// Ignores file.version and writes every part of version 6, so a struct parsed from an older file
// comes out with defaults in place of the parts it lacked. The order must follow
// ParseParticleFile.
void WriteParticleFile(const TParticleFile& file, std::vector<uint8_t>& out)
{
    out.clear();
    PutWord(out, uint32_t(TParticleFile::kVersion));
    for (uint32_t w : file.head)
        PutWord(out, w);
    for (int s = 0; s < 4; ++s)
        PutBlock(out, file.stageCurves[s], file.stagePoints[s]);
    PutWord(out, uint32_t(file.forceType));
    for (float f : file.force)
        PutFloat(out, f);
    PutBlock(out, file.sizeCurve, file.sizePoints);
    for (char16_t unit : file.texture) {
        out.push_back(uint8_t(unit));
        out.push_back(uint8_t(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    // All before the path is whole words, so filling out.size() to a multiple of 4 matches the
    // reader's rounding: 4 units take 8 bytes, the end mark makes 10, and two zeros follow.
    while (out.size() % 4 != 0)
        out.push_back(0);
    PutWord(out, uint32_t(file.activeStages));
    PutBlock(out, file.tileCurve, file.tilePoints);
    PutWord(out, uint32_t(file.maxTile));
    PutFloat(out, file.cameraZ);
    PutFloat(out, file.cameraZoom);
}

void ReadParticleRow(const TZorObjRef& row, TParticleFile& out)
{
    out = TParticleFile();
    for (int i = 0; i < 28; ++i) {
        // Float fields are kept as their bits and ints as their unsigned pattern: 1.0f is
        // 0x3F800000 and -1 is 0xFFFFFFFF. StoreParticleRow undoes both by the same isFloat flag.
        out.head[i] = kHead[i].isFloat ? std::bit_cast<uint32_t>(row.GetFloat(kHead[i].field))
                                       : uint32_t(row.GetInt(kHead[i].field));
    }
    for (int s = 0; s < 4; ++s) {
        ReadCurve(row, kStageCurves[s], 0.0f, out.stageCurves[s]);
        ReadPoints(row, kStagePoints[s], out.stagePoints[s]);
    }
    out.forceType = row.GetInt(XmlId::ParticleForceType);
    for (int i = 0; i < 7; ++i) {
        const bool isInt = i == 1 || i == 2;
        out.force[i] = isInt ? float(row.GetInt(kForceFields[i])) : row.GetFloat(kForceFields[i]);
    }
    ReadCurve(row, XmlId::ParticleBlendSizeCurve, 1.0f, out.sizeCurve);
    ReadPoints(row, XmlId::ParticleSizeControlPoints, out.sizePoints);
    out.texture = row.GetPath(XmlId::ParticleTexture);
    out.activeStages = row.GetInt(XmlId::ParticleActiveStages);
    ReadCurve(row, XmlId::ParticleBlendTilesCurve, 1.0f, out.tileCurve);
    ReadPoints(row, XmlId::ParticleBlendTilesControlPoints, out.tilePoints);
    out.maxTile = row.GetInt(XmlId::ParticleBlendMaxTile);
    const TZorObjRef container = row.GetParent();
    if (!container.IsEmpty()) {
        out.cameraZ = container.GetFloat(XmlId::ParticleContainerCameraZPosition);
        out.cameraZoom = container.GetFloat(XmlId::ParticleContainerCameraZoom);
    }
}

// Older files affect the row unevenly: the texture path is emptied below version 2 and the active
// stages become 1 below version 3, but the largest tile and the camera stay as they are when the
// file has none.
void StoreParticleRow(const TParticleFile& file, const TZorObjRef& row)
{
    for (int i = 0; i < 28; ++i) {
        if (kHead[i].isFloat)
            row.SetFloat(kHead[i].field, std::bit_cast<float>(file.head[i]), eWriteOnChange);
        else
            row.SetInt(kHead[i].field, int32_t(file.head[i]), eWriteOnChange);
    }
    for (int s = 0; s < 4; ++s)
        StoreBlock(row, kStageCurves[s], kStagePoints[s], file.stageCurves[s], file.stagePoints[s]);
    row.SetInt(XmlId::ParticleForceType, file.forceType, eWriteOnChange);
    for (int i = 0; i < 7; ++i) {
        if (i == 1 || i == 2) {
            // NaN and infinities become 0, as clamp would let NaN through. 2147483520 is the
            // largest float below 2^31, so 1e12 ends there, and 45.9 is cut to 45.
            const float f = file.force[i];
            // The rotations are whole degrees in the row; garbage must not overflow the conversion.
            const int degrees = std::isfinite(f) ? int(std::clamp(f, -2147483520.0f, 2147483520.0f)) : 0;
            row.SetInt(kForceFields[i], degrees, eWriteOnChange);
        } else {
            row.SetFloat(kForceFields[i], file.force[i], eWriteOnChange);
        }
    }
    StoreBlock(row, XmlId::ParticleBlendSizeCurve, XmlId::ParticleSizeControlPoints, file.sizeCurve, file.sizePoints);
    row.SetPath(XmlId::ParticleTexture, file.version < 2 ? wxString() : wxString(file.texture), eWriteOnChange);
    row.SetInt(XmlId::ParticleActiveStages, file.version < 3 ? 1 : file.activeStages, eWriteOnChange);
    StoreBlock(row, XmlId::ParticleBlendTilesCurve, XmlId::ParticleBlendTilesControlPoints, file.tileCurve,
               file.tilePoints);
    if (file.version > 4)
        row.SetInt(XmlId::ParticleBlendMaxTile, file.maxTile, eWriteOnChange);
    const TZorObjRef container = row.GetParent();
    // The camera belongs to the container, so it changes for the container's other particle rows
    // too.
    if (file.version > 5 && !container.IsEmpty()) {
        container.SetFloat(XmlId::ParticleContainerCameraZPosition, file.cameraZ, eWriteOnChange);
        container.SetFloat(XmlId::ParticleContainerCameraZoom, file.cameraZoom, eWriteOnChange);
    }
}

bool ImportParticleFile(const wxString& fileName, const TZorObjRef& row)
{
    wxFile f;
    if (!f.Open(fileName, wxFile::eOpenRead)) {
        LogAt(eLogError, u"Could not open file '%s'", fileName);
        return false;
    }
    std::vector<uint8_t> bytes(kMaxFileBytes);
    // Cuts the buffer to what was read, as the parser takes the size as the end of the file.
    bytes.resize(f.Read(bytes.data(), bytes.size()));
    TParticleFile file;
    if (!ParseParticleFile(bytes.data(), bytes.size(), file)) {
        LogAt(eLogError, u"Particle file '%s' is too short or of an unknown version", fileName);
        return false;
    }
    StoreParticleRow(file, row);
    return true;
}

bool ExportParticleFile(const wxString& fileName, const TZorObjRef& row)
{
    TParticleFile file;
    ReadParticleRow(row, file);
    std::vector<uint8_t> bytes;
    WriteParticleFile(file, bytes);
    wxFile f;
    // A short write counts as a failure as well, and the || keeps Write from running on a file
    // that did not open.
    if (!f.Open(fileName, wxFile::eOpenWrite) || f.Write(bytes.data(), bytes.size()) != bytes.size()) {
        LogAt(eLogError, u"Could not write file '%s'", fileName);
        return false;
    }
    return true;
}
