/*
 * Turns JSON descriptions into trees of audio buses and back, and holds what all bus kinds share.
 * BuildAudioBusTree walks an audio object's links depth first: ParseFirstBus reads each object's
 * settings, CreateAudioBus picks the class by "type" and lets it read its own members, and the
 * linked buses become children in link order. Clones and written text go through the base helpers,
 * which the bus classes call from their own Clone and ToJson.
 */
#include "mmedialib/buses/audiobusses.h"

#include <algorithm>
#include <cmath>

#include "baselib/log.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "mmedialib/buses/audioSourceBus.h"
#include "mmedialib/buses/busJson.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/buses/randomBus.h"
#include "qjtables/xmlNames.h"

namespace soundengine {

namespace {

/// Link chains deeper than this are cut, as the tree is built by recursion on the main thread;
/// the node count is capped too, since links shared along a chain multiply.
constexpr size_t kMaxTreeDepth = 32;
constexpr int kMaxTreeNodes = 4096;

// State of one recursion. path holds the objects from the root down to the current one, so only a
// link to one of these is a cycle; an object linked from two branches is allowed and built twice.
// nodes counts the whole tree and never goes down.
struct TTreeBuild
{
    std::vector<const TGloamcrestObject*> path;
    int nodes = 0;
    bool logged = false;
};

std::unique_ptr<AudioBus> ParseFirstBus(std::u16string text, TGloamcrest* project)
{
    // Descriptions may use single quotes, which JSON does not know. The swap covers every
    // apostrophe, so no string value can contain one.
    for (char16_t& c : text)
        if (c == u'\'')
            c = u'"';
    const std::string utf8 = ToUTF8(text);
    rapidjson::Document document;
    // Iterative: the nesting depth of an outside text must not reach the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(utf8.c_str(), utf8.size());
    if (document.HasParseError() || !document.IsArray() || document.Empty())
        return nullptr;
    // The document dies on return, so FromJson has to copy whatever the bus keeps.
    return CreateAudioBus(document[0], project);
}

std::unique_ptr<AudioBus> BuildTree(const TZorObjRef& object, TTreeBuild& build)
{
    if (object.IsEmpty())
        return nullptr;
    const int type = object.GetInt(XmlId::AudioBusType);
    if (object.GetStringUtf8(XmlId::AudioBusSettings).Length() == 0)
        object.SetString(XmlId::AudioBusSettings, wxString(GetDefaultBusText(type)), 1);
    const wxString settings = FromUTF8(object.GetStringUtf8(XmlId::AudioBusSettings).c_str());
    std::unique_ptr<AudioBus> bus = ParseFirstBus(std::u16string(settings), object.GetGloamcrest());
    if (!bus)
        return nullptr;
    ++build.nodes;
    bus->m_sName = object.GetName().c_str();
    TZorObjList links;
    object.GetLinks(XmlId::AudioBusLinks, 0, links);
    // Pushed before the links are followed, so that an object linking to itself is caught; popped
    // afterwards, so that a sibling branch may use it again.
    build.path.push_back(object.GetPtr());
    for (TGloamcrestObject* link : links) {
        const bool onPath = std::find(build.path.begin(), build.path.end(), link) != build.path.end();
        if (onPath || build.path.size() >= kMaxTreeDepth || build.nodes >= kMaxTreeNodes) {
            if (!build.logged)
                LogAt(eLogWarning, u"Audio object '%s' links back into its own tree or too deep; the link is left out.",
                      FromUTF8(object.GetName().c_str()));
            build.logged = true;
            continue;
        }
        // A link without a bus adds nothing, which keeps null out of m_children; the mix uses its
        // children unchecked.
        if (std::unique_ptr<AudioBus> child = BuildTree(TZorObjRef(link), build))
            bus->m_children.push_back(std::move(child));
    }
    build.path.pop_back();
    return bus;
}

} // namespace

// 0 gives 1, 10 gives 10 and -3 about 0.5. VolumeFromGain in mixBus.cpp is the inverse and must
// keep the same divisor.
float GainFromVolume(float volume)
{
    return static_cast<float>(std::pow(10.0, double(volume) / 10.0));
}

AudioBus::~AudioBus()
{
    for (auto& child : m_children)
        child.reset();
    m_children.clear();
    m_sName.clear();
}

// Appends children, so the target must be a fresh bus. A child that cannot be cloned is left out.
void AudioBus::CopyFrom(const AudioBus& other)
{
    m_fPitch = other.m_fPitch;
    m_fVolume = other.m_fVolume;
    m_fLowPass = other.m_fLowPass;
    m_fHighPass = other.m_fHighPass;
    m_fPitchFactor = other.m_fPitchFactor;
    m_fGain = other.m_fGain;
    m_fLastGain = other.m_fLastGain;
    for (const auto& child : other.m_children)
        if (std::unique_ptr<AudioBus> copy = child->Clone())
            m_children.push_back(std::move(copy));
}

// "volume" decides for all four: without it the others are ignored and keep their values, with it
// a missing one becomes 0.
void AudioBus::ReadCommon(const JsonValue& object)
{
    if (!busjson::Member(object, "volume", busjson::IsNumber))
        return;
    m_fVolume = busjson::Float(object, "volume");
    m_fPitch = busjson::Float(object, "pitch");
    m_fHighPass = busjson::Float(object, "hpf");
    m_fLowPass = busjson::Float(object, "lpf");
}

void AudioBus::WriteCommon(JsonValue& object, JsonAllocator& allocator) const
{
    busjson::Add(object, "volume", double(m_fVolume), allocator);
    busjson::Add(object, "pitch", double(m_fPitch), allocator);
    busjson::Add(object, "hpf", double(m_fHighPass), allocator);
    busjson::Add(object, "lpf", double(m_fLowPass), allocator);
}

// The object is wrapped in an array because ParseFirstBus takes the first element of one.
void AudioBus::ToJsonText(std::string& text) const
{
    rapidjson::Document document;
    document.SetArray();
    rapidjson::Value object(rapidjson::kObjectType);
    ToJson(object, document.GetAllocator());
    document.PushBack(object, document.GetAllocator());
    rapidjson::StringBuffer buffer(nullptr, 256);
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    text.assign(buffer.GetString(), buffer.GetSize());
}

std::unique_ptr<AudioBus> CreateAudioBus(const JsonValue& object, TGloamcrest* project)
{
    const JsonValue* type = busjson::Member(object, "type", busjson::IsString);
    if (!type)
        return nullptr;
    const std::string_view name(type->GetString(), type->GetStringLength());
    std::unique_ptr<AudioBus> bus;
    if (name == "mix")
        bus = std::make_unique<MixBus>();
    else if (name == "sound")
        bus = std::make_unique<AudioSourceBus>();
    else if (name == "sync")
        bus = std::make_unique<SyncBus>();
    else if (name == "random")
        bus = std::make_unique<RandomBus>();
    else
        return nullptr;
    // Called once on a new bus, since MixBus::FromJson appends to its lists.
    bus->FromJson(object, project);
    return bus;
}

// Follows no links, so a mix made here has no children.
std::unique_ptr<AudioBus> CreateAudioBusFromText(const wxString& text, TGloamcrest* project)
{
    return ParseFirstBus(std::u16string(text), project);
}

const char16_t* GetDefaultBusText(int type)
{
    switch (type) {
    case 0:
        return u"[{'type':'mix'}]";
    case 2:
        return u"[{'type':'random'}]";
    case 3:
        return u"[{'type':'sound'}]";
    case 4:
        return u"[{'type':'sequence'}]";
    case 5:
        return u"[{'type':'switch'}]";
    default:
        return u"";
    }
}

std::unique_ptr<AudioBus> BuildAudioBusTree(const TZorObjRef& object)
{
    // Fresh for each call, so the limits and the single warning count per tree.
    TTreeBuild build;
    return BuildTree(object, build);
}

} // namespace soundengine
