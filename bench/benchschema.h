/*
 * Builds the types first, then a project on them, then its objects. A TSchema fills its three
 * groups when constructed; a TProject hands pointers to those groups to its base class and its two
 * tables, and refills them through DefineTypes for the data version it is given; Generate comes
 * last and writes rooms, then items. The groups belong to the schema, so projects built on one
 * schema share them, and a redefinition through one project affects the others. The index and id
 * constants tie tables, groups and link fields together and have to agree.
 */
#pragma once
// The schema and project of the data-model benchmarks: a game object and two
// tables, rooms and the items they hold through parent links, with fields of
// every common kind (the items' simple ones kept in savegames too), and a
// generator that fills a project with a given number of rooms, nine items
// each, from a fixed seed.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace qjbench::schema
{

constexpr int kVersion = 184;

// Table indexes, the tables' XML ids and their row element ids.
constexpr int kRooms = 0;
constexpr int kItems = 1;
// Both table indexes must stay below this count, which is passed to SetTableCount before the
// tables are added.
constexpr int kTableCount = 2;
constexpr int kRoomsXml = 200, kRoomRow = 202;
constexpr int kItemsXml = 201, kItemRow = 203;
/// Items per room.
constexpr int kItemsPerRoom = 9;

// Field ids.
enum : int {
    // Ids are unique across game, rooms and items together, not just within one group.
    kGameTitle = 600,
    kGameStart = 601,
    kRoomWidth = 610,
    kRoomHeight = 611,
    kRoomScale = 612,
    kRoomTitle = 613,
    kRoomBackground = 614,
    kRoomBounds = 615,
    kRoomVisited = 616,
    kRoomItems = 617,
    kRoomSprite = 618,
    kRoomFrames = 619,
    kItemVisible = 620,
    kItemX = 621,
    kItemY = 622,
    kItemState = 623,
    kItemSpeed = 624,
    kItemLabel = 625,
    kItemSound = 626,
    kItemPosition = 627,
    kItemArea = 628,
    // Two more room fields, numbered after the item ids: the number alone does not tell which
    // group a field belongs to, only the AddType calls in Define do.
    kRoomWeights = 629,
    kRoomTags = 630,
    kItemRoom = 633,
    kItemNeighbours = 634,
    kItemTexts = 635,
};
/// The highest field id.
constexpr int kLastField = kItemTexts;

/// A field kept in both project data and savegames.
inline TType Both(int id, int type)
{
    return TType(id, type, t_DATAANDSAVEGAME, 1, -1, -1, -1);
}

/// The type groups, defined for a loaded version against the current one.
struct TSchema {
    TTypeGroup game{kGameXmlId, kGameTable, 1, -1};
    TTypeGroup rooms{kRoomRow, kRooms, 1, -1};
    TTypeGroup items{kItemRow, kItems, t_DATAANDSAVEGAME, 1, -1, -1, -1};

    // Loaded and current version are equal here, so the groups are filled before a TProject takes
    // their addresses.
    TSchema() { Define(kVersion); }

    // Rebuilds all three groups, and can be called again on the same schema because each group is
    // Reset before its types are added. Only the loaded version varies; the current one is
    // kVersion in each Reset. The lookup table is prepared once, ahead of the first group, and not
    // again between groups.
    void Define(int loadedVersion)
    {
        GetLookupTable().Create(kLookupTableSize);
        GetLookupTable().ClearPresent();
        game.Reset(loadedVersion, kVersion);
        game.AddType(TType(kGameTitle, eValueString, 1, -1));
        game.AddType(Both(kGameStart, eValueLink));
        rooms.Reset(loadedVersion, kVersion);
        for (const TType& type : {
                 // The temporaries live in the list's backing array until the loop ends, so taking
                 // them by reference is valid.
                 TType(kRoomWidth, eValueInt, 1, -1),
                 TType(kRoomHeight, eValueInt, 1, -1),
                 TType(kRoomScale, eValueFloat, 1, -1),
                 TType(kRoomTitle, eValueString, 1, -1),
                 TType(kRoomBackground, eValuePath, 1, -1),
                 TType(kRoomBounds, eValueRect, 1, -1),
                 TType(kRoomVisited, eValueBool, 1, -1),
                 TType(kRoomItems, eValueLinkList, kItems, 1, -1),
                 TType(kRoomSprite, eValueSprite, 1, -1),
                 TType(kRoomFrames, eValueIntList, 1, -1),
                 TType(kRoomWeights, eValueFloatList, 1, -1),
                 TType(kRoomTags, eValueStringList, 1, -1),
             })
            rooms.AddType(type);
        items.Reset(loadedVersion, kVersion);
        for (const TType& type : {
                 // Fields made with Both go to savegames as well; the label, sound, area, links
                 // and texts below are built with TType directly and do not get that flag.
                 Both(kItemVisible, eValueBool),
                 Both(kItemX, eValueInt),
                 Both(kItemY, eValueInt),
                 Both(kItemState, eValueInt),
                 Both(kItemSpeed, eValueFloat),
                 TType(kItemLabel, eValueString, 1, -1),
                 TType(kItemSound, eValuePath, 1, -1),
                 Both(kItemPosition, eValuePoint),
                 TType(kItemArea, eValueRect, 1, -1),
                 TType(kItemRoom, eValueLink, kRooms, 1, -1),
                 TType(kItemNeighbours, eValueLinkList, kItems, 1, -1),
                 TType(kItemTexts, eValueTextList, 1, -1),
             })
            items.AddType(type);
    }
};

/// The project of the schema; the schema must outlive it.
class TProject : public TGloamcrest
{
  public:
    // The base class receives the address of schema.game before m_schema is bound, so the schema
    // must be fully constructed by then.
    explicit TProject(TSchema& schema) : TGloamcrest(&schema.game, kVersion), m_schema(schema)
    {
        // The count comes before the tables, and the main object is created once both tables are
        // there.
        SetTableCount(kTableCount);
        AddTable(kRoomsXml, kRooms, u"eRooms", u"Room", u"Rooms", &schema.rooms, -1, false);
        AddTable(kItemsXml, kItems, u"eItems", u"Item", u"Items", &schema.items, -1, false);
        CreateMainObject();
    }
    // Redefines the groups in place, so the pointers given to the base class and to AddTable stay
    // valid.
    void DefineTypes(int dataVersion) override { m_schema.Define(dataVersion); }

  private:
    TSchema& m_schema;
};

/// Fills an empty project with rooms rooms and nine items in each, the same for a given count.
inline void Generate(TProject& project, int rooms)
{
    // The standard fixes the sequence of mt19937 for a given seed. Each pick advances this one
    // generator, so adding, removing or moving a call shifts the values drawn after it and changes
    // the benchmark's data.
    std::mt19937 random(12345);
    // Returns 0 to limit - 1; limit must be above 0. A plain remainder is used because the results
    // of the library's distributions differ between implementations.
    auto pick = [&random](int limit) { return static_cast<int>(random() % static_cast<uint32_t>(limit)); };
    static const char* const kWords[] = {"lantern", "door",   "key",    "ladder", "painting", "chest",
                                         "window",  "candle", "letter", "rope",   "mirror",   "clock"};
    // The 12 must match the number of entries in kWords.
    auto word = [&]() { return std::string(kWords[pick(12)]); };

    std::vector<TZorObjRef> roomRefs;
    // The count must not be negative: converted to size_t it would become a huge size and reserve
    // would throw.
    roomRefs.reserve(static_cast<size_t>(rooms));
    for (int r = 0; r < rooms; ++r) {
        // Rooms get an empty parent and -1 for the parent's field; items below get a room and
        // kRoomItems instead.
        TZorObjRef room = project.CreateObject(kRooms, TZorObjRef(), -1);
        room.SetName(TUTF8String(("Room " + std::to_string(r)).c_str()));
        room.SetInt(kRoomWidth, 640 + pick(1280), eWriteSilent);
        room.SetInt(kRoomHeight, 480 + pick(720), eWriteSilent);
        // Gives 0.50 to 1.49 in steps of 0.01.
        room.SetFloat(kRoomScale, 0.5f + static_cast<float>(pick(100)) / 100.0f, eWriteSilent);
        room.SetString(kRoomTitle, wxString(("The " + word() + " room").c_str()), eWriteSilent);
        room.SetPath(kRoomBackground, wxString(("scenes\\room" + std::to_string(r) + "\\background.png").c_str()),
                     eWriteSilent);
        // Drawn apart from the width and height above, so the bounds (640 to 739 by 480 to 579)
        // need not match them.
        room.SetRect(kRoomBounds, wxRect(0, 0, 640 + pick(100), 480 + pick(100)), eWriteSilent);
        room.SetBool(kRoomVisited, pick(2) == 0, eWriteSilent);
        room.SetSprite(kRoomSprite, TSprite(wxString(("objects\\" + word() + ".png").c_str())), eWriteSilent);
        room.SetInts(kRoomFrames, {pick(100), pick(100), pick(100), pick(100)}, eWriteSilent);
        room.SetFloats(kRoomWeights, {0.25f, 0.5f, static_cast<float>(pick(10))}, eWriteSilent);
        room.SetStrings(kRoomTags, {TUTF8String(word().c_str()), TUTF8String(word().c_str())}, eWriteSilent);
        roomRefs.push_back(room);
    }
    // All rooms exist before the first item is made; 100 rooms give 900 items.
    const int items = rooms * kItemsPerRoom;
    TZorObjRef previous;
    for (int i = 0; i < items; ++i) {
        // Integer division assigns items in blocks of nine: items 0 to 8 go to room 0, item 17 to
        // room 1, item 18 to room 2. The reference holds because roomRefs no longer grows.
        const TZorObjRef& room = roomRefs[static_cast<size_t>(i / kItemsPerRoom)];
        TZorObjRef item = project.CreateObject(kItems, room, kRoomItems);
        // The number runs on through the whole project, so item names differ even when the word
        // repeats.
        item.SetName(TUTF8String((word() + " " + std::to_string(i)).c_str()));
        // True for three of the four possible values, so about three items in four are visible.
        item.SetBool(kItemVisible, pick(4) != 0, eWriteSilent);
        item.SetInt(kItemX, pick(1920), eWriteSilent);
        item.SetInt(kItemY, pick(1080), eWriteSilent);
        item.SetInt(kItemState, pick(8), eWriteSilent);
        item.SetFloat(kItemSpeed, static_cast<float>(pick(1000)) / 10.0f, eWriteSilent);
        item.SetString(kItemLabel, wxString(("Look at the " + word()).c_str()), eWriteSilent);
        item.SetPath(kItemSound, wxString(("sounds\\" + word() + std::to_string(pick(50)) + ".ogg").c_str()),
                     eWriteSilent);
        item.SetPoint(kItemPosition, wxPoint(pick(1920), pick(1080)), eWriteSilent);
        item.SetRect(kItemArea, wxRect(pick(1000), pick(600), 20 + pick(200), 20 + pick(200)), eWriteSilent);
        // An explicit link back to the room, in addition to the parent given to CreateObject.
        item.AddLink(kItemRoom, room, false);
        // Chains the items in order of creation, across rooms too: item 9, the first of room 1,
        // links to item 8 in room 0. Only the very first item has no neighbour.
        if (!previous.IsEmpty())
            item.AddLink(kItemNeighbours, previous, false);
        item.SetTextList(kItemTexts, {TTextEntry{TUTF8String(("It is a " + word() + ".").c_str()), TUTF8String(), -1}},
                         eWriteSilent);
        previous = item;
    }
    project.GetMainObject().SetString(kGameTitle, wxString(u"Benchmark"), eWriteSilent);
    if (!roomRefs.empty())
        project.GetMainObject().AddLink(kGameStart, roomRefs.front(), false);
    // Comes last, after the writes above, so that the generated project starts out unmodified.
    project.SetModified(false);
}

} // namespace qjbench::schema
