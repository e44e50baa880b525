#pragma once
// The XML names of the game schema: every table, row and field name with its
// fixed id (100 to 839), registered after the base library's generic names 1 to
// 99. Field ids are these ids; the enumerators below carry the names exactly.

#include <span>

namespace XmlId {
enum eXmlId : int {
    // Generic names of the base library that the schema declares fields with.
    Clipboard = 37,
    ClipboardObjects = 38,
    ClipboardParentTable = 56,
    ClipboardParentField = 57,
    LastBaseName = 99,
#define QJ_XML_NAME(name) name,
#include "qjtables/xmlNames.inc"
#undef QJ_XML_NAME
};
} // namespace XmlId

/// First id of the schema's own names; 1 to 99 belong to the base library.
constexpr int kFirstSchemaXmlId = 100;
/// GloamcrestAdventureMax closes the range: no field has it, field ids stay below.
constexpr int kFieldIdEnd = XmlId::GloamcrestAdventureMax;
constexpr int kSchemaXmlNameCount = kFieldIdEnd - kFirstSchemaXmlId + 1;

static_assert(XmlId::GloamcrestAdventure == 100);
static_assert(XmlId::Game == 116);
static_assert(XmlId::Text == 209);
static_assert(XmlId::GameId == 370);
static_assert(XmlId::ActiveTexts == 532);
static_assert(XmlId::CommentSetEntries == 557);
static_assert(XmlId::AudioBusEvents == 837);
static_assert(XmlId::SceneAudioBusses == 838);
static_assert(kFieldIdEnd == 839 && kSchemaXmlNameCount == 740);

/// The schema's names in id order, from kFirstSchemaXmlId.
std::span<const char16_t* const> GetSchemaXmlNames();

/// Registers the base names and then the schema's names 100 to 839 with the
/// base library's registry, once per process; later calls do nothing. Memory
/// exhaustion while registering is logged and ends the process with -1.
void CreateXmlNames();
