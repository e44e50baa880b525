#pragma once
// Reads project data in XML form: project files, older XML savegames and
// clipboard text. The text is read whole or as zlib chunks, unscrambled when
// the file says so, parsed with rapidxml and walked element by element into the
// project's tables and objects. A project file the parser reads without an
// error is parsed a piece at a time (the root and table start tags, then each
// object alone) so that its whole document is never held; savegames, clipboard
// text and texts the parser refuses are parsed whole, in place. Choosing between
// the binary and the XML reader, and what follows a read (parents, link sort),
// is the project's.

#include <cstdint>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/loadingType.h"

class EventHandler;
class TGloamcrest;
class TGloamcrestObject;
class TKroFile;
class TSignalSlot;
class TTable;
class TTypeGroup;

/// Root element ids: a project file (and clipboard text) and a savegame.
constexpr int kXMLRootProject = 100;
constexpr int kXMLRootSaveGame = 33;
/// The most compressed bytes one chunk may hold, and the most it may inflate to.
constexpr uint32_t kMaxXMLChunkSize = 0x200000;
/// The most text a chunked file may inflate to in total.
constexpr uint32_t kMaxXMLTextSize = 0x40000000;
/// The deepest element nesting accepted (project files nest six levels).
constexpr int kMaxXMLDepth = 64;

/// Walk states of TXMLUserData::m_iParserState.
enum eXMLParserState : int {
    eXMLStateRoot = 0,
    eXMLStateGame = 1,
    eXMLStateInRoot = 2,
    eXMLStateInTable = 3,
    eXMLStateInObject = 4,
    eXMLStateInSprite = 5,
};

/// The state of one walk over a parsed document.
struct TXMLUserData {
    /// Scratch lists of 128 items (text entries: 20 with room for 128; ints and floats: room for 128).
    TXMLUserData();

    int m_iParserState = eXMLStateRoot;
    TGloamcrest* m_pProject = nullptr;
    bool m_bSaveGame = false;
    int m_iRootId = kXMLRootProject;
    int m_iLoadingType = eLoadingTypeLoad;
    int* m_pDataVersionOut = nullptr;
    /// The object whose element is open (borrowed), null when none or not found.
    TGloamcrestObject* m_pObject = nullptr;
    /// The table whose element is open; null for the game element.
    TTable* m_pTable = nullptr;
    TTypeGroup* m_pTypeGroup = nullptr;
    /// The open element is passed over with everything inside it.
    bool m_bSkip = false;
    /// The open object could not be created; its fields are passed over quietly.
    bool m_bObjectRefused = false;
    int m_iTableId = -1;
    int m_iObjectId = -1;
    int m_iFieldId = -1;
    int m_iSpriteId = -1;
    int m_iFieldType = -1;
    /// The stored value of the open field, or null.
    void* m_pFieldValue = nullptr;
    int m_iItemIndex = 0;
    /// The sprite being filled, or null.
    TSprite* m_pSprite = nullptr;
    /// An error was reported; the read fails.
    bool m_bError = false;
    TSignalSlot* m_pReceiver = nullptr;
    EventHandler* m_pEventTarget = nullptr;
    /// Nesting of the element being handled.
    int m_iDepth = 0;

    TTextList m_texts;
    TIntList m_ints;
    TFloatList m_floats;
    TPointList m_points;
    TRectList m_rects;
    TStringList m_strings;
    TSpriteList m_sprites;
    TStringList m_paths;
    TLinkList m_links;
    /// Stands in for the stored sprite of a field without storage.
    TSprite m_discardSprite;
};

/// Walks node, its following siblings and their children into the project of ud.
void ParseXMLProject(rapidxml::xml_node<char>* node, TXMLUserData& ud);

/// The reader of one read into a project.
class TXMLProjectReader
{
  public:
    /// project is borrowed and must outlive the reader.
    explicit TXMLProjectReader(TGloamcrest* project) : m_pProject(project) {}

    /// Reads file (at position 0) into the project; password unscrambles scrambled files, rootId is
    /// the expected root element, dataVersionOut (may be null) receives the file's data version,
    /// receiver and eventTarget (may be null) hear of the progress. tableCount is not used.
    /// True when everything was read without an error.
    bool ReadXMLProject(TKroFile& file, const wxString& password, int rootId, int loadingType,
                        int* dataVersionOut, TSignalSlot* receiver, EventHandler* eventTarget,
                        int tableCount);
    /// Reads a whole XML document held in text into the project (tables are not emptied first).
    bool ReadXMLClipboard(const wxString& text);

    /// True while a preload's text (with its document or its pieces) waits for its complete load.
    static bool HasKeptDocument();
    /// Drops a kept text and what was kept with it (a preload that is not followed by a complete load).
    static void DiscardKeptDocument();

  private:
    TGloamcrest* m_pProject;
};

/// Checks text (zero-terminated) the way rapidxml will read it: false when elements nest
/// deeper than maxDepth before the parser would stop.
bool IsXMLNestingWithin(const char* text, int maxDepth);
