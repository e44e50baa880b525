/*
 * Turns skeleton JSON into a TSkeletonData, checking names, indexes and number ranges on the way.
 * ReadSkeletonData makes a fresh TReader for each call, which parses the text and fills the data
 * section by section; later sections refer to earlier ones by name, so the order of sections in
 * ReadAll matters. Names are resolved to indexes through hash maps kept beside the data. A failed
 * check throws TReadError, which TReader::Read turns into an error text and a null result, after
 * handing attachments made by the loader back to it. Lengths are multiplied by the scale while
 * reading; angles, scale factors and mixes are not.
 */
#include "platform/spine/skeletonjson.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/rapidjson.h"

namespace spine
{

// The text is picked up by TReader::Create when CreateAttachment returns null: it goes into the
// read error, followed by the place in the skeleton where the attachment was wanted.
void TAttachmentLoader::SetUnknownTypeError(AttachmentType type)
{
    m_error = std::string("Unknown attachment type: ") + AttachmentTypeName(type);
}

namespace
{

using TValue = rapidjson::Value;

/// Thrown inside this file only: the reader's way out with its error text.
struct TReadError {
    std::string text;
};

// Being noreturn, it can end a function that returns a value, as in ToInt and TypeFromName,
// without a dummy return after it.
[[noreturn]] void Fail(std::string text)
{
    throw TReadError{std::move(text)};
}

std::string Quote(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Null means the key is absent; a JSON null is returned as a value like any other. The argument
// must already be known to be an object, because RapidJSON's FindMember requires one, hence the
// RequireObject calls before fields are read. If a key is repeated, the first one counts.
const TValue* Find(const TValue& object, const char* key)
{
    const auto member = object.FindMember(key);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

float ToFloat(const TValue& value, const std::string& what)
{
    if (!value.IsNumber())
        Fail(what + " is not a number");
    // Checked as a double before narrowing: converting a double beyond the float range is
    // undefined, and an infinity would spread through the later arithmetic. 1e39 fails here, 1e38
    // passes.
    const double number = value.GetDouble();
    if (!std::isfinite(number) || std::fabs(number) > FLT_MAX)
        Fail(what + " is out of range");
    return float(number);
}

int ToInt(const TValue& value, const std::string& what)
{
    if (value.IsInt())
        return value.GetInt();
    // Whole numbers written with a fraction part or an exponent are accepted too: 3.0 gives 3,
    // while 2.5 fails. The range test comes before the cast, so 3000000000 ends in the error
    // instead of an undefined conversion.
    if (value.IsNumber()) {
        const double number = value.GetDouble();
        if (number == std::floor(number) && number >= -2147483648.0 && number <= 2147483647.0)
            return int(number);
    }
    Fail(what + " is not a whole number");
}

// The fallback is for an absent key only. A key that is present with the wrong type, JSON null
// included, stops the read instead of quietly taking the fallback. Int and Bool follow the same
// rule.
float Float(const TValue& object, const char* key, float fallback, const std::string& where)
{
    const TValue* value = Find(object, key);
    return value ? ToFloat(*value, where + " " + key) : fallback;
}

int Int(const TValue& object, const char* key, int fallback, const std::string& where)
{
    const TValue* value = Find(object, key);
    return value ? ToInt(*value, where + " " + key) : fallback;
}

bool Bool(const TValue& object, const char* key, bool fallback, const std::string& where)
{
    const TValue* value = Find(object, key);
    if (!value)
        return fallback;
    if (!value->IsBool())
        Fail(where + " " + key + " is not true or false");
    return value->GetBool();
}

// Unlike the number readers, this treats JSON null as absent. An attachment key with "name": null
// therefore yields no name, just as one without the field does.
std::optional<std::string> OptionalString(const TValue& object, const char* key, const std::string& where)
{
    const TValue* value = Find(object, key);
    if (!value || value->IsNull())
        return std::nullopt;
    if (!value->IsString())
        Fail(where + " " + key + " is not a text");
    // Built with the explicit length, so a text containing an escaped zero character is not cut
    // short.
    return std::string(value->GetString(), value->GetStringLength());
}

std::string String(const TValue& object, const char* key, const std::string& where)
{
    auto text = OptionalString(object, key, where);
    if (!text)
        Fail(where + " has no " + key);
    return *text;
}

// Null for an absent list, so callers decide whether it may be missing: bones may be, the uvs of a
// mesh may not. Object works the same way.
const TValue* Array(const TValue& object, const char* key, const std::string& where)
{
    const TValue* value = Find(object, key);
    if (value && !value->IsArray())
        Fail(where + " " + key + " is not a list");
    return value;
}

const TValue* Object(const TValue& object, const char* key, const std::string& where)
{
    const TValue* value = Find(object, key);
    if (value && !value->IsObject())
        Fail(where + " " + key + " is not an object");
    return value;
}

void RequireObject(const TValue& value, const std::string& where)
{
    if (!value.IsObject())
        Fail(where + " is not an object");
}

// Takes any string value, not just member names: BoneList and ReadCurve pass it list entries and
// curve names after checking that they are strings.
std::string Name(const TValue& key)
{
    return std::string(key.GetString(), key.GetStringLength());
}

// Every number is multiplied by scale. Callers pass 1 for lists that are not lengths or that mix
// lengths with other numbers, such as uvs and weighted vertices.
std::vector<float> Floats(const TValue& array, float scale, const std::string& where)
{
    std::vector<float> numbers;
    numbers.reserve(array.Size());
    for (const TValue& value : array.GetArray())
        numbers.push_back(ToFloat(value, where) * scale);
    return numbers;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// "rrggbbaa" (or "rrggbb", opaque).
TColor Color(const TValue& object, const char* key, const std::string& where)
{
    // An absent colour gives a default TColor, not an error.
    const auto text = OptionalString(object, key, where);
    if (!text)
        return {};
    if (text->size() != 8 && text->size() != 6)
        Fail(where + " " + key + " " + Quote(*text) + " is not a colour rrggbbaa");
    // Alpha starts at 1 and is overwritten only when the text has a fourth pair. "ff8000" gives 1,
    // 128 / 255 = 0.502, 0 and alpha 1; "ff800080" gives the same colour with alpha 0.502.
    float parts[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < text->size(); i += 2) {
        const int high = HexDigit((*text)[i]), low = HexDigit((*text)[i + 1]);
        if (high < 0 || low < 0)
            Fail(where + " " + key + " " + Quote(*text) + " is not a colour rrggbbaa");
        parts[i / 2] = float(high * 16 + low) / 255.0f;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

// A linked mesh waiting for its parent. The parent may be in a skin that comes later in the file,
// so ReadMesh queues the link and ResolveLinkedMeshes settles it when all skins are in. The mesh
// pointer is not owned; the skin holding the mesh keeps it alive.
struct TLinkedMesh {
    TMeshAttachment* mesh;
    int slot;
    std::string parent;
    std::optional<std::string> skin;
    bool deform;
    std::string where;
};

// Reads one skeleton and is then done: the name maps, the queued links and the key count are not
// reset between reads. Only m_duration starts over, for each animation.
class TReader
{
  public:
    TReader(const TAtlas* atlas, TAttachmentLoader* loader, float scale, std::vector<std::string>& warnings)
        : m_pAtlas(atlas), m_pLoader(loader), m_scale(scale), m_warnings(warnings)
    {
    }

    // Either returns the finished data or null with error set; half-read data does not get out.
    // Running out of memory counts as a read failure and is reported the same way.
    std::unique_ptr<TSkeletonData> Read(const char* json, size_t length, std::string& error)
    {
        try {
            ReadAll(json, length);
            return std::move(m_data);
        } catch (const TReadError& failure) {
            error = failure.text;
        } catch (const std::bad_alloc&) {
            error = "Skeleton JSON too large for memory";
        }
        // Must come before m_data.reset(): the skins in m_data own these attachments, so
        // afterwards the pointers in m_loaded would dangle. With an atlas m_loaded is empty and
        // nothing is disposed.
        if (m_pLoader)
            for (TAttachment* attachment : m_loaded)
                m_pLoader->DisposeAttachment(*attachment);
        m_data.reset();
        return nullptr;
    }

  private:
    // The order follows the references: slots name bones, constraints name bones and slots, skins
    // name slots, weighted vertices hold bone indexes, and animations name all of these as well as
    // events. Moving a section up would make valid names fail as not found.
    void ReadAll(const char* json, size_t length)
    {
        // The parsed tree lives until this method returns. Every name and text that goes into the
        // data is copied to a std::string, so nothing refers to the tree later.
        rapidjson::Document document;
        // Iterative: nesting depth must not reach the stack.
        document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(json, length);
        if (document.HasParseError())
            Fail("JSON error at byte " + std::to_string(document.GetErrorOffset()) + ": " +
                 rapidjson::GetParseError_En(document.GetParseError()));
        RequireObject(document, "Skeleton JSON");
        m_data = std::make_unique<TSkeletonData>();
        if (const TValue* skeleton = Object(document, "skeleton", "Skeleton")) {
            m_data->width = Float(*skeleton, "width", 0, "Skeleton");
            m_data->height = Float(*skeleton, "height", 0, "Skeleton");
        }
        if (const TValue* bones = Array(document, "bones", "Skeleton"))
            for (const TValue& bone : bones->GetArray())
                ReadBone(bone);
        if (const TValue* slots = Array(document, "slots", "Skeleton"))
            for (const TValue& slot : slots->GetArray())
                ReadSlot(slot);
        if (const TValue* iks = Array(document, "ik", "Skeleton"))
            for (const TValue& ik : iks->GetArray())
                ReadIk(ik);
        if (const TValue* transforms = Array(document, "transform", "Skeleton"))
            for (const TValue& transform : transforms->GetArray())
                ReadTransform(transform);
        if (const TValue* paths = Array(document, "path", "Skeleton")) {
            for (const TValue& path : paths->GetArray())
                ReadPath(path);
            // One warning for the whole skeleton, not one per constraint. The reading goes on,
            // since the rest of the data can be used without them.
            if (!m_data->pathConstraints.empty())
                m_warnings.push_back("Path constraints are read but not applied (" +
                                     std::to_string(m_data->pathConstraints.size()) + " in this skeleton)");
        }
        if (const TValue* skins = Object(document, "skins", "Skeleton"))
            for (const auto& skin : skins->GetObject())
                ReadSkin(Name(skin.name), skin.value);
        // Set before the links are resolved, because a linked mesh that names no skin looks for
        // its parent in the default skin. Stays null when no skin is called "default".
        m_data->defaultSkin = FindSkin("default");
        // Needs all skins, and must run before the animations: ReadDeform copies the vertices of
        // the attachment it deforms, and a linked mesh takes its geometry from the parent.
        ResolveLinkedMeshes();
        if (const TValue* events = Object(document, "events", "Skeleton"))
            for (const auto& event : events->GetObject())
                ReadEvent(Name(event.name), event.value);
        if (const TValue* animations = Object(document, "animations", "Skeleton"))
            for (const auto& animation : animations->GetObject())
                ReadAnimation(Name(animation.name), animation.value);
    }

    using TNameIndex = std::unordered_map<std::string, int>;

    /// Draw-order and deform keys hold a number per slot or vertex number however short they
    /// are in the file; past the limit a small file would ask for gigabytes.
    void CountKeyNumbers(size_t numbers, const std::string& where)
    {
        // Callers add the size of a key before allocating it, so the limit stops the read ahead of
        // the memory use. With 10000 slots, 1677 draw-order keys count as 16770000 numbers and
        // pass; the next brings 16780000, over the limit of 16777216.
        m_keyNumbers += numbers;
        if (m_keyNumbers > kMaxKeyNumbers)
            Fail(where + ": the animation keys would hold more than " + std::to_string(kMaxKeyNumbers) +
                 " numbers");
    }

    /// The index of the first entry of that name, or -1.
    static int Lookup(const TNameIndex& index, const std::string& name)
    {
        const auto found = index.find(name);
        return found == index.end() ? -1 : found->second;
    }

    TSkin* FindSkin(const std::string& name) const
    {
        const int index = Lookup(m_skinIndex, name);
        return index < 0 ? nullptr : m_data->skins[size_t(index)].get();
    }

    int BoneIndex(const std::string& name, const std::string& where) const
    {
        const int index = Lookup(m_boneIndex, name);
        if (index < 0)
            Fail(where + ": bone not found: " + Quote(name));
        return index;
    }

    int SlotIndex(const std::string& name, const std::string& where) const
    {
        const int index = Lookup(m_slotIndex, name);
        if (index < 0)
            Fail(where + ": slot not found: " + Quote(name));
        return index;
    }

    // An absent list and an empty one end in the same error, so a constraint that was read has at
    // least one bone. The indexes keep the order of the file, which ReadIk relies on for parent
    // and child.
    std::vector<int> BoneList(const TValue& object, const std::string& where) const
    {
        std::vector<int> bones;
        if (const TValue* names = Array(object, "bones", where))
            for (const TValue& name : names->GetArray()) {
                if (!name.IsString())
                    Fail(where + " bones holds a value that is not a name");
                bones.push_back(BoneIndex(Name(name), where));
            }
        if (bones.empty())
            Fail(where + " has no bones");
        return bones;
    }

    void ReadBone(const TValue& value)
    {
        RequireObject(value, "Bone");
        TBoneData bone;
        bone.name = String(value, "name", "Bone");
        const std::string where = "Bone " + Quote(bone.name);
        // Bones are added to the map at the end of this method, after the parent lookup. A bone
        // that names itself as parent is therefore not found and fails, which keeps every parent
        // index below the bone's own.
        if (m_boneIndex.count(bone.name))
            Fail(where + " is defined twice");
        bone.index = int(m_data->bones.size());
        if (const auto parent = OptionalString(value, "parent", where)) {
            bone.parent = Lookup(m_boneIndex, *parent);
            if (bone.parent < 0) // parents must come first
                Fail(where + ": parent bone not found: " + Quote(*parent));
        }
        // Length and position are scaled. Rotation, shear and scale factors do not depend on the
        // unit of length and are taken as they are.
        bone.length = Float(value, "length", 0, where) * m_scale;
        bone.x = Float(value, "x", 0, where) * m_scale;
        bone.y = Float(value, "y", 0, where) * m_scale;
        bone.rotation = Float(value, "rotation", 0, where);
        bone.scaleX = Float(value, "scaleX", 1, where);
        bone.scaleY = Float(value, "scaleY", 1, where);
        bone.shearX = Float(value, "shearX", 0, where);
        bone.shearY = Float(value, "shearY", 0, where);
        bone.inheritRotation = Bool(value, "inheritRotation", true, where);
        bone.inheritScale = Bool(value, "inheritScale", true, where);
        // Before the push_back, which moves the name out of bone.
        m_boneIndex.emplace(bone.name, bone.index);
        m_data->bones.push_back(std::move(bone));
    }

    void ReadSlot(const TValue& value)
    {
        RequireObject(value, "Slot");
        TSlotData slot;
        slot.name = String(value, "name", "Slot");
        const std::string where = "Slot " + Quote(slot.name);
        slot.index = int(m_data->slots.size());
        // emplace leaves an existing entry alone and reports it in second, so one call both
        // records the name and detects a duplicate.
        if (!m_slotIndex.emplace(slot.name, slot.index).second)
            Fail(where + " is defined twice");
        slot.bone = BoneIndex(String(value, "bone", where), where);
        slot.color = Color(value, "color", where);
        slot.attachmentName = OptionalString(value, "attachment", where);
        // An absent blend reads as "normal". An unknown name is an error and does not fall back to
        // normal.
        const std::string blend = OptionalString(value, "blend", where).value_or("normal");
        static const std::pair<const char*, BlendMode> kBlends[] = {{"normal", BlendMode::eNormal},
                                                                    {"additive", BlendMode::eAdditive},
                                                                    {"multiply", BlendMode::eMultiply},
                                                                    {"screen", BlendMode::eScreen}};
        bool known = false;
        for (const auto& [name, mode] : kBlends)
            if (blend == name) {
                slot.blendMode = mode;
                known = true;
            }
        if (!known)
            Fail(where + ": unknown blend mode " + Quote(blend));
        m_data->slots.push_back(std::move(slot));
    }

    void ReadIk(const TValue& value)
    {
        RequireObject(value, "IK constraint");
        TIkConstraintData ik;
        ik.name = String(value, "name", "IK constraint");
        const std::string where = "IK constraint " + Quote(ik.name);
        ik.order = Int(value, "order", 0, where);
        ik.bones = BoneList(value, where);
        if (ik.bones.size() > 2)
            Fail(where + " has more than two bones");
        // A pair must be parent first, then its direct child; a grandchild or the reverse order
        // fails. TIkConstraintData promises this to the code that applies the constraint.
        if (ik.bones.size() == 2 && m_data->bones[ik.bones[1]].parent != ik.bones[0])
            Fail(where + ": the second bone is not a child of the first");
        ik.target = BoneIndex(String(value, "target", where), where);
        ik.mix = Float(value, "mix", 1, where);
        ik.bendPositive = Bool(value, "bendPositive", true, where);
        // A repeated constraint name is accepted: both constraints go into the list, but emplace
        // keeps the first index, so animations reach the first one. That matches
        // TSkeletonData::FindIkConstraint. Transform and path constraints are recorded the same
        // way.
        m_ikIndex.emplace(ik.name, int(m_data->ikConstraints.size()));
        m_data->ikConstraints.push_back(std::move(ik));
    }

    void ReadTransform(const TValue& value)
    {
        RequireObject(value, "Transform constraint");
        TTransformConstraintData t;
        t.name = String(value, "name", "Transform constraint");
        const std::string where = "Transform constraint " + Quote(t.name);
        t.order = Int(value, "order", 0, where);
        t.bones = BoneList(value, where);
        t.target = BoneIndex(String(value, "target", where), where);
        // The offsets default to 0, including those for scale, while the mixes default to 1. Of
        // the offsets only x and y are lengths, so only they are multiplied by the scale.
        t.offsetRotation = Float(value, "rotation", 0, where);
        t.offsetX = Float(value, "x", 0, where) * m_scale;
        t.offsetY = Float(value, "y", 0, where) * m_scale;
        t.offsetScaleX = Float(value, "scaleX", 0, where);
        t.offsetScaleY = Float(value, "scaleY", 0, where);
        t.offsetShearY = Float(value, "shearY", 0, where);
        t.rotateMix = Float(value, "rotateMix", 1, where);
        t.translateMix = Float(value, "translateMix", 1, where);
        t.scaleMix = Float(value, "scaleMix", 1, where);
        t.shearMix = Float(value, "shearMix", 1, where);
        m_transformIndex.emplace(t.name, int(m_data->transformConstraints.size()));
        m_data->transformConstraints.push_back(std::move(t));
    }

    void ReadPath(const TValue& value)
    {
        RequireObject(value, "Path constraint");
        TPathConstraintData path;
        path.name = String(value, "name", "Path constraint");
        const std::string where = "Path constraint " + Quote(path.name);
        path.order = Int(value, "order", 0, where);
        path.bones = BoneList(value, where);
        // The target of a path constraint is a slot, whereas IK and transform constraints target a
        // bone.
        path.target = SlotIndex(String(value, "target", where), where);
        m_pathIndex.emplace(path.name, int(m_data->pathConstraints.size()));
        m_data->pathConstraints.push_back(std::move(path));
    }

    void ReadSkin(const std::string& name, const TValue& value)
    {
        const std::string where = "Skin " + Quote(name);
        RequireObject(value, where);
        if (!m_skinIndex.emplace(name, int(m_data->skins.size())).second)
            Fail(where + " is defined twice");
        // The empty skin joins the data before it is filled, so attachments read before a failure
        // are owned by m_data and can be disposed and freed from there. The reference below points
        // at the heap object, not into the vector.
        m_data->skins.push_back(std::make_unique<TSkin>(name));
        TSkin& skin = *m_data->skins.back();
        for (const auto& slot : value.GetObject()) {
            const int slotIndex = SlotIndex(Name(slot.name), where);
            RequireObject(slot.value, where + " slot " + Quote(Name(slot.name)));
            for (const auto& attachment : slot.value.GetObject())
                ReadAttachment(skin, slotIndex, Name(attachment.name), attachment.value);
        }
    }

    // Several names give the same type. "skinnedmesh" and "weightedmesh" are read just like
    // "mesh": whether vertices are weighted is decided by ReadVertices from the length of the
    // list, not by the type name.
    static AttachmentType TypeFromName(const std::string& type, const std::string& where)
    {
        static const std::pair<const char*, AttachmentType> kTypes[] = {
            {"region", AttachmentType::eRegion},
            {"boundingbox", AttachmentType::eBoundingBox},
            {"mesh", AttachmentType::eMesh},
            {"skinnedmesh", AttachmentType::eMesh},
            {"weightedmesh", AttachmentType::eMesh},
            {"linkedmesh", AttachmentType::eLinkedMesh},
            {"weightedlinkedmesh", AttachmentType::eLinkedMesh},
            {"path", AttachmentType::ePath}};
        for (const auto& [name, value] : kTypes)
            if (type == name)
                return value;
        Fail("Unknown attachment type: " + type + " (" + where + ")");
    }

    /// A new attachment of the type, owned by the skin under key; from the atlas or the loader.
    TAttachment& Create(TSkin& skin, int slotIndex, const std::string& key, AttachmentType type,
                        const std::string& name, const std::string& path, const std::string& where)
    {
        // One source is needed: with an atlas the attachment is made here, without one the loader
        // makes it. In both cases the skin ends up owning it and the caller gets a reference to
        // fill in.
        std::unique_ptr<TAttachment> attachment;
        if (m_pAtlas) {
            switch (type) {
            case AttachmentType::eRegion:
                attachment = std::make_unique<TRegionAttachment>(name);
                break;
            case AttachmentType::eMesh:
            case AttachmentType::eLinkedMesh:
                attachment = std::make_unique<TMeshAttachment>(name);
                break;
            case AttachmentType::eBoundingBox:
                attachment = std::make_unique<TBoundingBoxAttachment>(name);
                break;
            case AttachmentType::ePath:
                attachment = std::make_unique<TPathAttachment>(name);
                break;
            }
            attachment->SetPath(path);
        } else {
            // Drops the text of an earlier call, which would otherwise be reported for this
            // attachment if the loader returned null without setting an error.
            m_pLoader->ClearError();
            attachment = m_pLoader->CreateAttachment(skin, type, name, path);
            if (!attachment) {
                const std::string& error = m_pLoader->GetError();
                Fail((error.empty() ? "The attachment loader made no attachment" : error) + " (" + where +
                     ")");
            }
            // ReadAttachment uses static_cast according to the requested type, so a loader's
            // object of another type must not get past this point. A linked mesh is a
            // TMeshAttachment and so reports eMesh: asking for eLinkedMesh accepts eMesh and
            // nothing else.
            const bool fits = type == AttachmentType::eLinkedMesh
                                  ? attachment->GetType() == AttachmentType::eMesh
                                  : attachment->GetType() == type;
            if (!fits) {
                // The rejected attachment is not in m_loaded yet, so the cleanup in Read would
                // miss it. It is handed back here, and the unique_ptr frees it when Fail throws.
                m_pLoader->DisposeAttachment(*attachment);
                Fail("The attachment loader made a " +
                     std::string(AttachmentTypeName(attachment->GetType())) + " for a " +
                     AttachmentTypeName(type) + " (" + where + ")");
            }
            // A path chosen by the loader is kept; the one from the JSON just fills a gap.
            if (attachment->GetPath().empty())
                attachment->SetPath(path);
        }
        // Taken before the move. The object stays where it is on the heap while ownership goes to
        // the skin, so the reference remains valid.
        TAttachment& made = *attachment;
        skin.AddAttachment(slotIndex, key, std::move(attachment));
        if (!m_pAtlas)
            m_loaded.push_back(&made);
        return made;
    }

    /// The atlas region of the attachment's path, made its renderer object, with its sizes.
    const TAtlasRegion& TakeRegion(TAttachment& attachment, TRegionFields& fields,
                                   const std::string& where) const
    {
        // Called only when there is an atlas. Both callers pass the same object as attachment and
        // as fields, once for each of its two bases.
        const TAtlasRegion* region = m_pAtlas->FindRegion(attachment.GetPath());
        if (!region)
            Fail("Region not found in atlas: " + Quote(attachment.GetPath()) + " (" + where + ")");
        attachment.SetRendererObject(const_cast<TAtlasRegion*>(region));
        attachment.SetAtlasRegion(region);
        fields.regionOffsetX = float(region->offsetX);
        fields.regionOffsetY = float(region->offsetY);
        fields.regionWidth = float(region->width);
        fields.regionHeight = float(region->height);
        fields.regionOriginalWidth = float(region->originalWidth);
        fields.regionOriginalHeight = float(region->originalHeight);
        return *region;
    }

    void ReadAttachment(TSkin& skin, int slotIndex, const std::string& key, const TValue& value)
    {
        std::string where = "attachment " + Quote(key) + " of slot " + Quote(m_data->slots[slotIndex].name) +
                            " in skin " + Quote(skin.GetName());
        RequireObject(value, where);
        // AddAttachment would replace the first attachment and free it, while m_linked or m_loaded
        // may still point at it. Refusing duplicates keeps those pointers valid.
        if (skin.GetAttachment(slotIndex, key))
            Fail("Attachment defined twice: " + where);
        // Each name falls back to the one before: path to name, name to key. With key "head", name
        // "head-red" and no path, the skin stores it under "head", while both its name and its
        // path are "head-red".
        const std::string name = OptionalString(value, "name", where).value_or(key);
        const std::string path = OptionalString(value, "path", where).value_or(name);
        const AttachmentType type =
            TypeFromName(OptionalString(value, "type", where).value_or("region"), where);
        TAttachment& attachment = Create(skin, slotIndex, key, type, name, path, where);
        // The casts rely on Create having made or checked an object of the matching class.
        switch (type) {
        case AttachmentType::eRegion:
            ReadRegion(static_cast<TRegionAttachment&>(attachment), value, where);
            break;
        case AttachmentType::eMesh:
        case AttachmentType::eLinkedMesh:
            ReadMesh(static_cast<TMeshAttachment&>(attachment), slotIndex, type, value, where);
            break;
        case AttachmentType::eBoundingBox: {
            auto& box = static_cast<TBoundingBoxAttachment&>(attachment);
            ReadVertices(box, value, VertexCount(value, where), where);
            break;
        }
        case AttachmentType::ePath: {
            auto& path = static_cast<TPathAttachment&>(attachment);
            path.closed = Bool(value, "closed", false, where);
            path.constantSpeed = Bool(value, "constantSpeed", true, where);
            const int count = VertexCount(value, where);
            ReadVertices(path, value, count, where);
            if (const TValue* lengths = Array(value, "lengths", where)) {
                path.lengths = Floats(*lengths, m_scale, where + " lengths");
                // One length is expected for every three vertices: a path with vertexCount 12
                // needs exactly 4 lengths. Without a "lengths" list the check is skipped and
                // path.lengths is not filled.
                if (path.lengths.size() != size_t(count / 3))
                    Fail(where + ": " + std::to_string(path.lengths.size()) + " lengths for " +
                         std::to_string(count / 3) + " curves");
            }
            break;
        }
        }
        // The loader sees an attachment after its fields are read. A linked mesh still lacks its
        // parent's geometry here, so ResolveLinkedMeshes makes this call for it later.
        if (m_pLoader && type != AttachmentType::eLinkedMesh)
            m_pLoader->ConfigureAttachment(attachment);
    }

    int VertexCount(const TValue& value, const std::string& where) const
    {
        // An absent count reads as 0. That passes with an empty vertex list, but fails in
        // ReadVertices when the list holds numbers, as they are left over after zero vertices.
        const int count = Int(value, "vertexCount", 0, where);
        if (count < 0)
            Fail(where + ": negative vertexCount");
        return count;
    }

    void ReadRegion(TRegionAttachment& region, const TValue& value, const std::string& where)
    {
        region.x = Float(value, "x", 0, where) * m_scale;
        region.y = Float(value, "y", 0, where) * m_scale;
        region.scaleX = Float(value, "scaleX", 1, where);
        region.scaleY = Float(value, "scaleY", 1, where);
        region.rotation = Float(value, "rotation", 0, where);
        // The fallback size of 32 is in file units and is scaled like a size that was given: at
        // scale 0.5 it becomes 16.
        region.width = Float(value, "width", 32, where) * m_scale;
        region.height = Float(value, "height", 32, where) * m_scale;
        region.color = Color(value, "color", where);
        if (m_pAtlas) {
            const TAtlasRegion& atlasRegion = TakeRegion(region, region, where);
            region.SetUVs(atlasRegion.u, atlasRegion.v, atlasRegion.u2, atlasRegion.v2, atlasRegion.rotate);
        }
        // Comes last, after position, size, rotation and the region sizes are in place.
        region.UpdateOffset();
    }

    void ReadMesh(TMeshAttachment& mesh, int slotIndex, AttachmentType type, const TValue& value,
                  const std::string& where)
    {
        mesh.color = Color(value, "color", where);
        mesh.width = Float(value, "width", 0, where) * m_scale;
        mesh.height = Float(value, "height", 0, where) * m_scale;
        if (m_pAtlas) {
            const TAtlasRegion& atlasRegion = TakeRegion(mesh, mesh, where);
            mesh.regionU = atlasRegion.u, mesh.regionV = atlasRegion.v;
            mesh.regionU2 = atlasRegion.u2, mesh.regionV2 = atlasRegion.v2;
            mesh.regionRotate = atlasRegion.rotate;
        }
        // A linked mesh keeps its own colour, size and atlas region, read above, but has no
        // vertices, uvs or triangles of its own to read. The parent's geometry and the UVs follow
        // in ResolveLinkedMeshes.
        if (type == AttachmentType::eLinkedMesh) {
            m_linked.push_back({&mesh, slotIndex, String(value, "parent", where),
                                OptionalString(value, "skin", where), Bool(value, "deform", true, where),
                                where});
            return;
        }
        const TValue* uvs = Array(value, "uvs", where);
        if (!uvs)
            Fail(where + " has no uvs");
        mesh.regionUVs = Floats(*uvs, 1, where + " uvs");
        if (mesh.regionUVs.size() % 2 != 0)
            Fail(where + ": odd number of uvs");
        // The uvs fix the number of vertices: two numbers each. The vertex list, triangles, hull
        // and edges are all checked against this count.
        const size_t vertexCount = mesh.regionUVs.size() / 2;
        // Triangle indexes are stored as uint16_t, whose highest value is 65535. With more
        // vertices the cast below would wrap round to a wrong vertex.
        if (vertexCount > 65536)
            Fail(where + ": more than 65536 vertices");
        ReadVertices(mesh, value, int(vertexCount), where);
        const TValue* triangles = Array(value, "triangles", where);
        if (!triangles)
            Fail(where + " has no triangles");
        if (triangles->Size() % 3 != 0)
            Fail(where + ": the triangle list is not a multiple of 3 long");
        for (const TValue& index : triangles->GetArray()) {
            // Checked as an int before narrowing: with 4 vertices, 0 to 3 pass, while -1 and 4
            // fail.
            const int vertex = ToInt(index, where + " triangle index");
            if (vertex < 0 || size_t(vertex) >= vertexCount)
                Fail(where + ": triangle index " + std::to_string(vertex) + " beyond its " +
                     std::to_string(vertexCount) + " vertices");
            mesh.triangles.push_back(uint16_t(vertex));
        }
        const int hull = Int(value, "hull", 0, where);
        if (hull < 0 || size_t(hull) > vertexCount)
            Fail(where + ": hull of " + std::to_string(hull) + " vertices beyond its " +
                 std::to_string(vertexCount));
        // The file counts hull vertices, the mesh counts their x and y numbers: a hull of 4 is
        // stored as 8.
        mesh.hullLength = hull * 2;
        if (const TValue* edges = Array(value, "edges", where))
            for (const TValue& edge : edges->GetArray()) {
                // Edges hold positions in the list of x, y numbers, twice the vertex index, so the
                // limit is twice the vertex count: 4 vertices allow 0 to 7. The value is stored
                // without halving it.
                const int vertexTimesTwo = ToInt(edge, where + " edge");
                if (vertexTimesTwo < 0 || size_t(vertexTimesTwo) >= vertexCount * 2)
                    Fail(where + ": edge index beyond its vertices");
                mesh.edges.push_back(vertexTimesTwo);
            }
        // After regionUVs and the region's place in the atlas are both set.
        mesh.UpdateUVs();
    }

    /// Plain when the list holds exactly 2 numbers per vertex, weighted otherwise.
    void ReadVertices(TVertexAttachment& attachment, const TValue& value, int vertexCount,
                      const std::string& where)
    {
        const TValue* list = Array(value, "vertices", where);
        if (!list)
            Fail(where + " has no vertices");
        // Read with scale 1, because a weighted list mixes bone counts, bone indexes and weights
        // with the positions. The scale is applied below to the x and y values alone.
        const std::vector<float> numbers = Floats(*list, 1, where + " vertices");
        // Every vertex takes at least one number in either layout, so a larger count cannot be
        // right. This also ties the loops and sizes below to what the file really holds.
        if (size_t(vertexCount) > numbers.size())
            Fail(where + ": " + std::to_string(vertexCount) + " vertices in a list of " +
                 std::to_string(numbers.size()) + " numbers");
        attachment.worldVerticesLength = vertexCount * 2;
        if (numbers.size() == size_t(vertexCount) * 2) {
            for (float number : numbers)
                attachment.vertices.push_back(number * m_scale);
            return;
        }
        // Each weighted vertex is a bone count followed by bone index, x, y and weight for each
        // bone. At scale 2 the numbers 2, 0, 10, 0, 0.5, 1, 20, 0, 0.5 add 2, 0, 1 to bones and
        // 20, 0, 0.5, 40, 0, 0.5 to vertices. So bones holds counts and indexes, and vertices
        // holds three numbers per bone entry.
        size_t at = 0;
        for (int vertex = 0; vertex < vertexCount; ++vertex) {
            if (at >= numbers.size())
                Fail(where + ": the weighted vertex list ends early");
            const float countValue = numbers[at++];
            const size_t left = numbers.size() - at;
            // Requires all entries of the vertex to fit in the rest of the list, so the inner loop
            // can read four numbers at a time without a test: a count of 2 needs 8 more. Fractions
            // and negative counts are refused before the cast to int.
            if (countValue < 0 || countValue != std::floor(countValue) || countValue * 4 > float(left))
                Fail(where + ": weighted vertex " + std::to_string(vertex) + " has a bad bone count");
            const int count = int(countValue);
            attachment.bones.push_back(count);
            for (int i = 0; i < count; ++i, at += 4) {
                const float bone = numbers[at];
                // The index goes into the skeleton's own bone list, which is complete by now, as
                // bones are read before skins.
                if (bone < 0 || bone != std::floor(bone) || bone >= float(m_data->bones.size()))
                    Fail(where + ": weighted vertex " + std::to_string(vertex) + " names bone index " +
                         std::to_string(bone) + " of " + std::to_string(m_data->bones.size()));
                attachment.bones.push_back(int(bone));
                attachment.vertices.push_back(numbers[at + 1] * m_scale);
                attachment.vertices.push_back(numbers[at + 2] * m_scale);
                attachment.vertices.push_back(numbers[at + 3]);
            }
        }
        // Leftover numbers mean that the vertex count and the list disagree, so what was read so
        // far cannot be relied on either.
        if (at != numbers.size())
            Fail(where + ": numbers left after the weighted vertices");
    }

    void ResolveLinkedMeshes()
    {
        // Collected up front so that a parent which is itself linked is refused wherever it stands
        // in the queue. Otherwise the outcome would depend on the order of the attachments in the
        // file.
        std::unordered_set<const TMeshAttachment*> linkedMeshes;
        for (const TLinkedMesh& linked : m_linked)
            linkedMeshes.insert(linked.mesh);
        for (const TLinkedMesh& linked : m_linked) {
            // Without a skin name the default skin is searched, not the skin that holds the linked
            // mesh. The parent must also sit in the same slot, since the lookup uses the link's
            // own slot index.
            const TSkin* skin = linked.skin ? FindSkin(*linked.skin) : m_data->defaultSkin;
            if (!skin)
                Fail("Skin not found: " + Quote(linked.skin.value_or("default")) + " (" + linked.where + ")");
            // The cast gives null both for a missing attachment and for one that is not a mesh, so
            // the test below covers the two together.
            const auto* parent =
                dynamic_cast<const TMeshAttachment*>(skin->GetAttachment(linked.slot, linked.parent));
            if (!parent || parent->parentMesh || parent == linked.mesh)
                Fail("Parent mesh not found: " + Quote(linked.parent) + " (" + linked.where + ")");
            // A parent that is itself linked but not resolved yet has no geometry to share.
            if (linkedMeshes.count(parent))
                Fail("Parent mesh " + Quote(linked.parent) + " is a linked mesh (" + linked.where + ")");
            // Parent first, then the UVs, then the loader, so that ConfigureAttachment gets a mesh
            // with its geometry in place.
            linked.mesh->SetParentMesh(*parent, linked.deform);
            linked.mesh->UpdateUVs();
            if (m_pLoader)
                m_pLoader->ConfigureAttachment(*linked.mesh);
        }
    }

    void ReadEvent(const std::string& name, const TValue& value)
    {
        const std::string where = "Event " + Quote(name);
        RequireObject(value, where);
        if (!m_eventIndex.emplace(name, int(m_data->events.size())).second)
            Fail(where + " is defined twice");
        TEventData event;
        event.name = name;
        // These are the event's defaults: 0, 0 and an empty text where the file gives none.
        event.intValue = Int(value, "int", 0, where);
        event.floatValue = Float(value, "float", 0, where);
        event.stringValue = OptionalString(value, "string", where).value_or("");
        m_data->events.push_back(std::move(event));
    }

    // ---- animations ----

    /// Reads the keys of one timeline: times (non-decreasing), curves, and per key the
    /// numbers read keyValues gives; the duration grows to the last time.
    template <typename F>
    void ReadKeys(TTimeline& timeline, const TValue& keys, const std::string& where, F&& keyValues)
    {
        // Every timeline goes through here. One entry is added to times and to curves for each
        // key, and the callback must add exactly one key's worth of values, names, orders or
        // vertices, or the lists would no longer match by key index.
        if (!keys.IsArray())
            Fail(where + " is not a list of keys");
        for (const TValue& key : keys.GetArray()) {
            RequireObject(key, where + " key");
            const float time = Float(key, "time", 0, where);
            // Equal times are allowed: 0, 0.5, 0.5, 1 passes and 0, 1, 0.5 fails. A key without a
            // time counts as 0, so it can only stand at the start.
            if (time < 0 || (!timeline.times.empty() && time < timeline.times.back()))
                Fail(where + ": key times go backwards or below 0");
            timeline.times.push_back(time);
            timeline.curves.push_back(ReadCurve(key, where));
            keyValues(key);
            m_duration = std::max(m_duration, time);
        }
    }

    TCurve ReadCurve(const TValue& key, const std::string& where) const
    {
        TCurve curve;
        const TValue* value = Find(key, "curve");
        // Without a curve the key keeps the default kind of TCurve; "linear" leaves the same
        // default in place.
        if (!value)
            return curve;
        if (value->IsString()) {
            const std::string kind = Name(*value);
            if (kind == "stepped")
                curve.kind = TCurve::eStepped;
            else if (kind != "linear")
                Fail(where + ": unknown curve " + Quote(kind));
            return curve;
        }
        if (!value->IsArray() || value->Size() != 4)
            Fail(where + ": a curve is \"stepped\", \"linear\" or four numbers");
        curve.kind = TCurve::eBezier;
        // Control times stay within the key span, so that time never runs backwards.
        curve.cx1 = std::clamp(ToFloat((*value)[0], where + " curve"), 0.0f, 1.0f);
        // The value coordinates are not clamped, so a curve may overshoot the values of its two
        // keys. A time coordinate of 1.2 becomes 1, a value coordinate of 1.2 stays.
        curve.cy1 = ToFloat((*value)[1], where + " curve");
        curve.cx2 = std::clamp(ToFloat((*value)[2], where + " curve"), 0.0f, 1.0f);
        curve.cy2 = ToFloat((*value)[3], where + " curve");
        return curve;
    }

    void ReadAnimation(const std::string& name, const TValue& value)
    {
        const std::string where = "Animation " + Quote(name);
        RequireObject(value, where);
        // Shared by all timelines of this animation: ReadKeys raises it, and it is passed to
        // TAnimation at the end. Without the reset a short animation would inherit the length of a
        // longer one read before it.
        m_duration = 0;
        std::vector<TTimeline> timelines;
        if (const TValue* bones = Object(value, "bones", where))
            for (const auto& bone : bones->GetObject())
                ReadBoneTimelines(timelines, BoneIndex(Name(bone.name), where), bone.value, where);
        if (const TValue* slots = Object(value, "slots", where))
            for (const auto& slot : slots->GetObject())
                ReadSlotTimelines(timelines, SlotIndex(Name(slot.name), where), slot.value, where);
        if (const TValue* iks = Object(value, "ik", where))
            for (const auto& ik : iks->GetObject())
                ReadConstraintTimeline(timelines, TimelineType::eIkConstraint, Name(ik.name), ik.value,
                                       where);
        if (const TValue* transforms = Object(value, "transform", where))
            for (const auto& transform : transforms->GetObject())
                ReadConstraintTimeline(timelines, TimelineType::eTransformConstraint, Name(transform.name),
                                       transform.value, where);
        // Both spellings of the key are read, as with the draw order below. If a file has both,
        // both are processed.
        for (const char* key : {"paths", "path"})
            if (const TValue* paths = Object(value, key, where))
                for (const auto& path : paths->GetObject())
                    ReadPathTimelines(Name(path.name), path.value, where);
        if (const TValue* deforms = Object(value, "deform", where))
            for (const auto& skin : deforms->GetObject())
                ReadDeformSkin(timelines, Name(skin.name), skin.value, where);
        for (const char* key : {"drawOrder", "draworder"})
            if (const TValue* orders = Find(value, key))
                timelines.push_back(ReadDrawOrder(*orders, where + " draw order"));
        // Events add no timeline. Their keys are checked and can lengthen the animation.
        if (const TValue* events = Find(value, "events"))
            ReadEvents(*events, where + " events");
        m_data->animations.push_back(std::make_unique<TAnimation>(name, std::move(timelines), m_duration));
    }

    void ReadBoneTimelines(std::vector<TTimeline>& timelines, int bone, const TValue& value,
                           const std::string& animation)
    {
        const std::string where = animation + " bone " + Quote(m_data->bones[bone].name);
        RequireObject(value, where);
        for (const auto& member : value.GetObject()) {
            const std::string kind = Name(member.name);
            TTimeline timeline;
            timeline.target = bone;
            const std::string keysWhere = where + " " + kind;
            if (kind == "rotate") {
                timeline.type = TimelineType::eRotate;
                timeline.valuesPerKey = 1;
                ReadKeys(timeline, member.value, keysWhere, [&](const TValue& key) {
                    timeline.values.push_back(Float(key, "angle", 0, keysWhere));
                });
            } else if (kind == "translate" || kind == "scale" || kind == "shear") {
                timeline.type = kind == "translate" ? TimelineType::eTranslate
                                : kind == "scale"   ? TimelineType::eScale
                                                    : TimelineType::eShear;
                timeline.valuesPerKey = 2;
                // A missing scale component means 1, unchanged, where a missing shift or shear
                // means 0. Only translations are lengths: at scale 0.5 a translate key with x 10
                // gives 5, 0, and a scale key with x 2 gives 2, 1.
                const float fallback = kind == "scale" ? 1 : 0;
                const float scale = kind == "translate" ? m_scale : 1;
                ReadKeys(timeline, member.value, keysWhere, [&](const TValue& key) {
                    timeline.values.push_back(Float(key, "x", fallback, keysWhere) * scale);
                    timeline.values.push_back(Float(key, "y", fallback, keysWhere) * scale);
                });
            } else {
                Fail(where + ": unknown timeline " + Quote(kind));
            }
            timelines.push_back(std::move(timeline));
        }
    }

    void ReadSlotTimelines(std::vector<TTimeline>& timelines, int slot, const TValue& value,
                           const std::string& animation)
    {
        const std::string where = animation + " slot " + Quote(m_data->slots[slot].name);
        RequireObject(value, where);
        for (const auto& member : value.GetObject()) {
            const std::string kind = Name(member.name);
            const std::string keysWhere = where + " " + kind;
            TTimeline timeline;
            timeline.target = slot;
            if (kind == "attachment") {
                timeline.type = TimelineType::eAttachment;
                ReadKeys(timeline, member.value, keysWhere, [&](const TValue& key) {
                    // A null or absent name is kept as an empty optional, so the key still has its
                    // entry and names stays in step with times.
                    timeline.names.push_back(OptionalString(key, "name", keysWhere));
                });
                // No interpolation between attachments.
                for (TCurve& curve : timeline.curves)
                    curve.kind = TCurve::eStepped;
            } else if (kind == "color") {
                timeline.type = TimelineType::eColor;
                timeline.valuesPerKey = 4;
                ReadKeys(timeline, member.value, keysWhere, [&](const TValue& key) {
                    const TColor color = Color(key, "color", keysWhere);
                    // Four numbers in the order r, g, b, a, matching valuesPerKey. A key without a
                    // colour adds the default TColor.
                    timeline.values.insert(timeline.values.end(), {color.r, color.g, color.b, color.a});
                });
            } else {
                Fail(where + ": unknown timeline " + Quote(kind));
            }
            timelines.push_back(std::move(timeline));
        }
    }

    /// Keys of the named IK constraint (mix, bend) or transform constraint (four mixes).
    void ReadConstraintTimeline(std::vector<TTimeline>& timelines, TimelineType type, const std::string& name,
                                const TValue& keys, const std::string& animation)
    {
        const bool ik = type == TimelineType::eIkConstraint;
        const std::string where =
            animation + (ik ? " IK constraint " : " transform constraint ") + Quote(name);
        TTimeline timeline;
        timeline.type = type;
        // The target is an index into ikConstraints or transformConstraints, depending on the
        // type, so it means nothing without the type.
        timeline.target = Lookup(ik ? m_ikIndex : m_transformIndex, name);
        if (timeline.target < 0)
            Fail(where + ": constraint not found");
        timeline.valuesPerKey = ik ? 2 : 4;
        ReadKeys(timeline, keys, where, [&](const TValue& key) {
            if (ik) {
                timeline.values.push_back(Float(key, "mix", 1, where));
                // Timeline values are floats, so the bend direction is stored as 1 or -1 next to
                // the mix.
                timeline.values.push_back(Bool(key, "bendPositive", true, where) ? 1.0f : -1.0f);
                return;
            }
            // The order is the one TSkeleton::transformMix uses: rotate, translate, scale, shear.
            for (const char* mix : {"rotateMix", "translateMix", "scaleMix", "shearMix"})
                timeline.values.push_back(Float(key, mix, 1, where));
        });
        timelines.push_back(std::move(timeline));
    }

    /// Checked and counted in the duration, not applied.
    void ReadPathTimelines(const std::string& name, const TValue& value, const std::string& animation)
    {
        const std::string where = animation + " path constraint " + Quote(name);
        if (Lookup(m_pathIndex, name) < 0)
            Fail(where + ": path constraint not found");
        RequireObject(value, where);
        for (const auto& member : value.GetObject()) {
            // A new one for each member, because ReadKeys compares each time with the previous key
            // of the same timeline. The empty callback leaves the values unread; times and curves
            // are still checked.
            TTimeline ignored;
            ReadKeys(ignored, member.value, where + " " + Name(member.name), [](const TValue&) {});
        }
    }

    void ReadDeformSkin(std::vector<TTimeline>& timelines, const std::string& skinName, const TValue& value,
                        const std::string& animation)
    {
        const std::string where = animation + " deform skin " + Quote(skinName);
        const TSkin* skin = FindSkin(skinName);
        if (!skin)
            Fail(where + ": skin not found");
        RequireObject(value, where);
        for (const auto& slot : value.GetObject()) {
            const int slotIndex = SlotIndex(Name(slot.name), where);
            RequireObject(slot.value, where + " slot " + Quote(Name(slot.name)));
            for (const auto& keyed : slot.value.GetObject()) {
                const std::string attachmentWhere =
                    where + " slot " + Quote(Name(slot.name)) + " attachment " + Quote(Name(keyed.name));
                // The cast lets through meshes, bounding boxes and paths and gives null for a
                // region or a missing attachment. The timeline keeps this pointer, so the skin
                // must hold on to the attachment as long as the animation is in use.
                const auto* attachment =
                    dynamic_cast<const TVertexAttachment*>(skin->GetAttachment(slotIndex, Name(keyed.name)));
                if (!attachment)
                    Fail(attachmentWhere + ": no such mesh, bounding box or path");
                timelines.push_back(ReadDeform(*attachment, slotIndex, keyed.value, attachmentWhere));
            }
        }
    }

    TTimeline ReadDeform(const TVertexAttachment& attachment, int slot, const TValue& keys,
                         const std::string& where)
    {
        TTimeline timeline;
        timeline.type = TimelineType::eDeform;
        timeline.target = slot;
        timeline.attachment = &attachment;
        // Keys give x, y offsets: one pair per vertex, or per bone entry of weighted vertices.
        const bool weighted = attachment.IsWeighted();
        // Weighted vertices store x, y and weight for each bone entry, hence 3 numbers to a pair;
        // plain ones store x and y. Two vertices with two bones each hold 12 numbers and take 4
        // pairs.
        const size_t pairs = weighted ? attachment.vertices.size() / 3 : attachment.vertices.size() / 2;
        ReadKeys(timeline, keys, where, [&](const TValue& key) {
            // Counted even for a key that lists no offsets, because each key stores a full copy of
            // the vertices.
            CountKeyNumbers(attachment.vertices.size(), where);
            std::vector<float> offsets(pairs * 2, 0.0f);
            if (const TValue* list = Array(key, "vertices", where)) {
                // The file may leave out unmoved values at both ends, and offset tells where its
                // list begins. For 4 plain vertices at scale 1, offset 2 with the list 1, 3 gives
                // 0, 0, 1, 3, 0, 0, 0, 0, which moves the second vertex by (1, 3).
                const int start = Int(key, "offset", 0, where);
                // start is compared with the size first, so the subtraction after it cannot wrap
                // below zero.
                if (start < 0 || size_t(start) > offsets.size() ||
                    list->Size() > offsets.size() - size_t(start))
                    Fail(where + ": deform values beyond the attachment's vertices");
                const std::vector<float> numbers = Floats(*list, m_scale, where + " vertices");
                std::copy(numbers.begin(), numbers.end(), offsets.begin() + start);
            }
            // Keys hold finished positions, not offsets: the attachment's vertices plus the
            // offsets. A key without a list therefore holds the undeformed shape. With a stride of
            // 3 the weights are stepped over and stay as they were.
            std::vector<float> deformed = attachment.vertices;
            const size_t stride = weighted ? 3 : 2;
            for (size_t i = 0; i < pairs; ++i) {
                deformed[i * stride] += offsets[i * 2];
                deformed[i * stride + 1] += offsets[i * 2 + 1];
            }
            timeline.vertices.push_back(std::move(deformed));
        });
        return timeline;
    }

    TTimeline ReadDrawOrder(const TValue& keys, const std::string& where)
    {
        TTimeline timeline;
        timeline.type = TimelineType::eDrawOrder;
        const size_t slotCount = m_data->slots.size();
        ReadKeys(timeline, keys, where, [&](const TValue& key) {
            const TValue* offsets = Array(key, "offsets", where);
            if (!offsets) {
                timeline.drawOrders.emplace_back(); // back to the setup order
                return;
            }
            // Before the allocation below. Keys without offsets add an empty order and are not
            // counted.
            CountKeyNumbers(slotCount, where);
            // order maps draw position to slot index, with -1 for a free position. Moved slots are
            // placed first, then the rest fill the gaps in their old order. With slots 0 to 3 and
            // slot 0 moved by 2, position 2 gets slot 0, unchanged is 1, 2, 3, and the result is
            // 1, 2, 0, 3.
            std::vector<int> order(slotCount, -1);
            std::vector<int> unchanged;
            int original = 0;
            for (const TValue& entry : offsets->GetArray()) {
                RequireObject(entry, where + " offset");
                const int slot = SlotIndex(String(entry, "slot", where), where);
                // Entries must come in rising slot order, because original walks the slots once. A
                // slot listed twice fails here too, as original is already past it.
                if (slot < original)
                    Fail(where + ": slots out of order");
                while (original < slot)
                    unchanged.push_back(original++);
                const long position = long(original) + Int(entry, "offset", 0, where);
                // A position may be taken once. Two slots landing on the same place would leave
                // another position without a slot.
                if (position < 0 || size_t(position) >= slotCount || order[position] != -1)
                    Fail(where + ": slot " + Quote(m_data->slots[slot].name) + " moved outside the slots");
                order[position] = original++;
            }
            while (size_t(original) < slotCount)
                unchanged.push_back(original++);
            // Filled from the back, taking the last unchanged slot each time, which keeps their
            // order. Each slot is either placed or in unchanged, so there are exactly as many left
            // as free positions and back() does not meet an empty list.
            for (size_t i = slotCount; i-- > 0;)
                if (order[i] == -1) {
                    order[i] = unchanged.back();
                    unchanged.pop_back();
                }
            timeline.drawOrders.push_back(std::move(order));
        });
        // There is nothing between two draw orders to interpolate, so a curve given in the file is
        // overridden.
        for (TCurve& curve : timeline.curves)
            curve.kind = TCurve::eStepped;
        return timeline;
    }

    void ReadEvents(const TValue& keys, const std::string& where)
    {
        // Used for its times while checking; nothing of it is kept. An event key must name an
        // event from the skeleton's "events" section.
        TTimeline ignored;
        ReadKeys(ignored, keys, where, [&](const TValue& key) {
            const std::string name = String(key, "name", where);
            if (Lookup(m_eventIndex, name) < 0)
                Fail(where + ": event not found: " + Quote(name));
            // Called for the type check alone: a wrong type fails the read, and the value is
            // dropped.
            Int(key, "int", 0, where);
            Float(key, "float", 0, where);
            OptionalString(key, "string", where);
        });
    }

    // Decides where attachments come from: set, they are made here and take their regions from it;
    // null, the loader makes them.
    const TAtlas* m_pAtlas;
    TAttachmentLoader* m_pLoader;
    float m_scale;
    std::vector<std::string>& m_warnings;
    std::unique_ptr<TSkeletonData> m_data;
    // Attachments made by the loader, for handing back if the read fails. The skins own them.
    std::vector<TAttachment*> m_loaded;
    std::vector<TLinkedMesh> m_linked;
    // Names read so far, by kind: searching the lists for every name made a skeleton of some
    // ten thousand bones take minutes to read.
    TNameIndex m_boneIndex;
    TNameIndex m_slotIndex;
    TNameIndex m_skinIndex;
    TNameIndex m_eventIndex;
    TNameIndex m_ikIndex;
    TNameIndex m_transformIndex;
    TNameIndex m_pathIndex;
    /// Numbers held by the draw-order and deform keys read so far, of all animations.
    static constexpr size_t kMaxKeyNumbers = size_t(1) << 24;
    size_t m_keyNumbers = 0;
    float m_duration = 0;
};

} // namespace

std::unique_ptr<TSkeletonData> TSkeletonJson::ReadSkeletonData(const char* json)
{
    // For text that ends in a zero character. Null is allowed and is passed on with length 0.
    return ReadSkeletonData(json, json ? std::strlen(json) : 0);
}

std::unique_ptr<TSkeletonData> TSkeletonJson::ReadSkeletonData(const char* json, size_t length)
{
    // Error and warnings describe the latest call alone. Warnings gathered before a failure
    // remain, since the reader adds straight to this list.
    m_error.clear();
    m_warnings.clear();
    TReader reader(m_pAtlas, m_pLoader, m_scale, m_warnings);
    // Null becomes an empty text, which RapidJSON rejects as an empty document. The caller then
    // gets null and an error text, as with other bad input.
    return reader.Read(json ? json : "", json ? length : 0, m_error);
}

} // namespace spine
