// The console's completion: what may stand at the cursor (keywords, names read from the running
// game, fixed value words), narrowed while typing, chosen with Up and Down and put into the line
// with Tab or Return; and the pop-up that shows it.

#include <algorithm>
#include <cstring>
#include <string>

#include "graphicslib/graphicsInterface.h"
#include "qjplayer/console/console.h"
#include "qjplayer/console/consoleKeywords.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

// Table order is the order shown in the pop-up, since BuildCompletionList doesn't sort keywords.
// FilterCompletion shows a single unbroken run of matches, so words that share a beginning must
// stay next to each other: typing S shows SET, SHOW and SAVE only because they stand in a row.
constexpr TConsoleKeyword kCompletionCommands[] = {
    {u"ADD", eConsoleAdd},   {u"CHANGE", eConsoleChange}, {u"CLEAR", eConsoleClear}, {u"EXEC", eConsoleExec},
    {u"HELP", eConsoleHelp}, {u"PRINT", eConsolePrint},   {u"REMOVE", eConsoleRemove}, {u"SET", eConsoleSet},
    {u"SHOW", eConsoleShow}, {u"SAVE", eConsoleSave},     {u"LOAD", eConsoleLoad},
};

// Ids are shared between the sub-command tables: eConsoleCharacter and eConsoleScene stand here
// and in kShowWords. Such an id therefore has a meaning only together with its command, which is
// why BuildArgumentKinds switches on m_eCommand before it looks at m_eObject.
constexpr TConsoleKeyword kChangeWords[] = {{u"CHARACTER", eConsoleCharacter}, {u"SCENE", eConsoleScene}};
constexpr TConsoleKeyword kSetWords[] = {
    {u"CHARACTERTOOBJECT", eConsoleCharacterToObject},
    {u"CHARACTERTOSCENE", eConsoleCharacterToScene},
    {u"CHARACTERTOSCENEOBJECT", eConsoleCharacterToSceneObject},
    {u"CONDITION", eConsoleCondition},
    {u"CONSOLEALPHA", eConsoleAlpha},
    {u"CONSOLEBGCOLOR", eConsoleBgColour},
    {u"CONSOLEBGALPHA", eConsoleBgAlpha},
    {u"CONSOLECOMMANDBGCOLOR", eConsoleCommandBgColour},
    {u"CONSOLECOMMANDBGALPHA", eConsoleCommandBgAlpha},
    {u"CONSOLEFONT", eConsoleFont},
    {u"CONSOLETEXTWRAP", eConsoleTextWrap},
    {u"OUTFIT", eConsoleOutfit},
    {u"TRACE", eConsoleTrace},
    {u"VALUE", eConsoleValue},
};
constexpr TConsoleKeyword kPrintWords[] = {
    {u"ANIMATIONS", eConsoleAnimations},
    {u"ACTIONS", eConsoleActions},
    {u"CACHE", eConsoleCache},
    {u"CHARACTERS", eConsoleCharacters},
    {u"CONDITIONS", eConsoleConditions},
    {u"LOG", eConsoleLog},
    {u"PRELOADEDANIMATIONS", eConsolePreloadedAnimations},
    {u"SCENES", eConsoleScenes},
    {u"SOUNDS", eConsoleSounds},
    {u"TEXTURES", eConsoleTextures},
    {u"VALUES", eConsoleValues},
};
constexpr TConsoleKeyword kShowWords[] = {
    {u"ANIMATIONDETAILS", eConsoleAnimationDetails},
    {u"CHARACTER", eConsoleCharacter},
    {u"CHARACTERANIMATION", eConsoleCharacterAnimation},
    {u"OBJECTANIMATION", eConsoleObjectAnimation},
    {u"SCENE", eConsoleScene},
    {u"TEXTURES", eConsoleTextures},
};
// Both entries repeat words and ids of kShowWords, so BuildArgumentKinds needs no separate branch
// for them when a view is open.
constexpr TConsoleKeyword kShowWordsInView[] = {
    {u"ANIMATIONDETAILS", eConsoleAnimationDetails},
    {u"TEXTURES", eConsoleTextures},
};
constexpr TConsoleKeyword kClearWords[] = {{u"LOG", eConsoleLog}, {u"TRACE", eConsoleTrace}};
constexpr TConsoleKeyword kAddWords[] = {{u"ITEM", eConsoleItem}};
constexpr TConsoleKeyword kRemoveWords[] = {
    {u"ACTION", eConsoleAction}, {u"ANIMATION", eConsoleAnimation}, {u"ITEM", eConsoleItem}};
// The ids are all 0, so a caller that gets this table from GetSubCommandKeywords can tell the
// entries apart only by their names.
constexpr TConsoleKeyword kSlotWords[] = {
    {u"B00", 0}, {u"B01", 0}, {u"B02", 0}, {u"B03", 0}, {u"B04", 0}, {u"B05", 0}, {u"B06", 0}, {u"B07", 0}, {u"B08", 0},
    {u"S00", 0}, {u"S01", 0}, {u"S02", 0}, {u"S03", 0}, {u"S04", 0}, {u"S05", 0}, {u"S06", 0}, {u"S07", 0}, {u"S08", 0},
};
constexpr TConsoleKeyword kTraceKindWords[] = {{u"ACTION", 0}, {u"ANIMATION", 0}};
constexpr TConsoleKeyword kTrueFalseWords[] = {{u"FALSE", 0}, {u"TRUE", 0}};
constexpr TConsoleKeyword kOnOffWords[] = {{u"OFF", 0}, {u"ON", 0}};
constexpr TConsoleKeyword kPercentWords[] = {{u"0", 0},  {u"20", 0}, {u"40", 0},
                                             {u"60", 0}, {u"80", 0}, {u"100", 0}};

void AppendKeywords(std::span<const TConsoleKeyword> words, std::vector<wxString>& out)
{
    for (const TConsoleKeyword& word : words)
        out.emplace_back(word.name);
}

/// The animations of the four animation lists of every outfit of the character.
void CollectCharacterAnimations(const TZorObjRef& character, TZorObjList& out)
{
    // Two levels of links are followed: from the character to its outfits, then from each outfit
    // through four fields to the animations. A character without outfits adds nothing to the list.
    TZorObjList outfits;
    character.GetLinks(XmlId::CharacterOutfits, 0, outfits);
    for (TGloamcrestObject* outfit : outfits) {
        const TZorObjRef row(outfit);
        for (int field : {XmlId::OutfitRandomAnimations, XmlId::OutfitStandingAnimations, XmlId::OutfitTalkAnimations,
                          XmlId::OutfitWalkAnimations}) {
            TZorObjList animations;
            row.GetLinks(field, 0, animations);
            for (TGloamcrestObject* animation : animations)
                out.Add(animation);
        }
    }
}

/// The first object of the list with exactly that name; empty when none.
TZorObjRef FindListedByName(const TZorObjList& list, const wxString& name)
{
    // The name is converted once before the loop, and the comparison is on UTF-8 bytes. Unlike the
    // narrowing in FilterCompletion, it is case-sensitive, so a name typed in other capitals finds
    // nothing here.
    const std::string utf8 = name.ToUTF8();
    for (TGloamcrestObject* object : list) {
        const TZorObjRef row(object);
        if (utf8 == row.GetName().c_str())
            return row;
    }
    return {};
}

} // namespace

std::span<const TConsoleKeyword> GetCommandKeywords()
{
    return kCompletionCommands;
}

// The spans refer to constant tables that live as long as the program, so callers may keep them.
// Commands without a fixed second word, such as HELP and EXEC, get an empty span.
std::span<const TConsoleKeyword> GetSubCommandKeywords(int command, bool viewShown)
{
    switch (command) {
    case eConsoleChange: return kChangeWords;
    case eConsoleSet: return kSetWords;
    case eConsolePrint: return kPrintWords;
    // The explicit span on one side is needed because the two arrays differ in length and so have
    // no common type for the conditional; with it, the other array converts to the same span type.
    case eConsoleShow: return viewShown ? std::span<const TConsoleKeyword>(kShowWordsInView) : kShowWords;
    case eConsoleClear: return kClearWords;
    case eConsoleAdd: return kAddWords;
    case eConsoleRemove: return kRemoveWords;
    case eConsoleLoad:
    case eConsoleSave: return kSlotWords;
    default: return {};
    }
}

// Appends to the output without clearing it, and only the new names are sorted among themselves;
// entries already there keep their places. Objects with equal names each get an entry.
void AppendSortedNames(const TZorObjList& objects, std::vector<wxString>& out)
{
    // Sorting moves pointers, and strings are built only once the order is final. The pointers are
    // used after the temporary TZorObjRef that supplied them is gone, so the name text must
    // outlive that reference.
    std::vector<const char*> names;
    names.reserve(objects.size());
    for (TGloamcrestObject* object : objects)
        names.push_back(TZorObjRef(object).GetName().c_str());
    // Byte order of the UTF-8 names: strcmp compares unsigned bytes.
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    out.reserve(out.size() + names.size());
    for (const char* name : names)
        out.push_back(FromUTF8(name));
}

// Empties the candidates as well as the counters. That matters for CompletionStep: with only
// m_iShown at 0, an accept request could still pick an entry from the old list.
void TConsole::HideCompletion()
{
    m_Candidates.clear();
    m_iShown = 0;
    m_iFirstShown = 0;
    m_iSelected = 0;
}

std::vector<wxString> TConsole::GetShownCandidates() const
{
    // The start is limited to the list's size first, and the count then to what remains after it,
    // so neither iterator passes the end. The result is the whole narrowed run, not just the rows
    // that DrawCompletion has room for.
    const auto first = m_Candidates.begin() + std::min<ptrdiff_t>(m_iFirstShown, ptrdiff_t(m_Candidates.size()));
    const auto last = first + std::min<ptrdiff_t>(m_iShown, m_Candidates.end() - first);
    return std::vector<wxString>(first, last);
}

// Each kind either writes keywords straight into m_Candidates or gathers game objects, whose names
// are sorted and added at the end. Without a running game the table lookups gather nothing and the
// list stays empty. The kinds that depend on earlier words read m_sArgs, and m_iSceneArg must
// already be set by BuildArgumentKinds.
void TConsole::BuildCompletionList(int kind)
{
    m_Candidates.clear();
    m_iSelected = 0;
    m_iFirstShown = 0;
    TGloamcrestGame* game = GetGame();
    TZorObjList objects;
    auto tableRows = [&](int table) {
        if (game)
            game->GetObjects(table, objects, false);
    };
    switch (kind) {
    case eCompleteCommand:
        // While a view is open, SHOW is the one command offered, matching the shorter sub-command
        // table that GetSubCommandKeywords then returns.
        if (m_eView != eConsoleViewNone)
            m_Candidates.emplace_back(u"SHOW");
        else
            AppendKeywords(kCompletionCommands, m_Candidates);
        break;
    case eCompleteSubCommand:
        AppendKeywords(GetSubCommandKeywords(m_eCommand, m_eView != eConsoleViewNone), m_Candidates);
        break;
    case eCompleteTrueFalse: AppendKeywords(kTrueFalseWords, m_Candidates); break;
    case eCompleteOnOff: AppendKeywords(kOnOffWords, m_Candidates); break;
    case eCompleteCharacters: tableRows(eCharacters); break;
    case eCompleteScenes: tableRows(eScenes); break;
    case eCompleteObjects: tableRows(eObjects); break;
    case eCompleteConditions: tableRows(eConditions); break;
    case eCompleteValues: tableRows(eValues); break;
    case eCompleteSceneObjects: {
        TZorObjRef scene;
        // A negative m_iSceneArg means the command names no scene, so the current one is used.
        // Otherwise it is the index in m_sArgs of the scene typed earlier on the line, and the
        // objects offered are those of that scene.
        if (m_iSceneArg < 0)
            scene = m_owner.GetCurrentSceneRow();
        else if (game)
            game->FindObjectByName(m_sArgs[m_iSceneArg], eScenes, scene);
        scene.GetLinks(XmlId::SceneObjects, 0, objects);
        break;
    }
    case eCompleteAnimatedSceneObjects: {
        TZorObjList sceneObjects;
        m_owner.GetCurrentSceneRow().GetLinks(XmlId::SceneObjects, 0, sceneObjects);
        for (TGloamcrestObject* object : sceneObjects) {
            TZorObjList animations;
            // Objects without animations are left out, because the word after this one is
            // completed from the chosen object's animations and would have nothing to offer.
            if (TZorObjRef(object).GetLinks(XmlId::ObjectAnimations, 0, animations) && !animations.empty())
                objects.Add(object);
        }
        break;
    }
    case eCompleteCharacterAnimations: {
        TZorObjRef character;
        if (game && game->FindObjectByName(m_sArgs[0], eCharacters, character))
            CollectCharacterAnimations(character, objects);
        break;
    }
    case eCompleteObjectAnimations: {
        TZorObjList sceneObjects;
        m_owner.GetCurrentSceneRow().GetLinks(XmlId::SceneObjects, 0, sceneObjects);
        // The object is looked up among the current scene's objects, the same source that
        // eCompleteAnimatedSceneObjects offers its names from.
        FindListedByName(sceneObjects, m_sArgs[0]).GetLinks(XmlId::ObjectAnimations, 0, objects);
        break;
    }
    case eCompleteItems: {
        TZorObjList all;
        if (game)
            game->GetObjects(eObjects, all, false);
        for (TGloamcrestObject* object : all)
            if (TZorObjRef(object).GetBool(XmlId::ObjectIsItem))
                objects.Add(object);
        break;
    }
    case eCompleteRunningActions: GetRunningActions(objects); break;
    case eCompleteRunningAnimations: CollectActiveAnimationObjects(objects); break;
    case eCompleteOutfits: {
        TZorObjRef character;
        if (game && game->FindObjectByName(m_sArgs[0], eCharacters, character))
            character.GetLinks(XmlId::CharacterOutfits, 0, objects);
        break;
    }
    case eCompleteTraceKinds: AppendKeywords(kTraceKindWords, m_Candidates); break;
    case eCompleteClearWords: AppendKeywords(kClearWords, m_Candidates); break;
    case eCompletePercent: AppendKeywords(kPercentWords, m_Candidates); break;
    case eCompleteColours: AppendKeywords(GetColourKeywords(), m_Candidates); break;
    default: break;
    }
    // Only object names are sorted. Keywords keep their table order, which the percent words need:
    // byte order would turn 0, 20, 40, 60, 80, 100 into 0, 100, 20, 40, 60, 80.
    if (!objects.empty())
        AppendSortedNames(objects, m_Candidates);
    m_iShown = static_cast<int>(m_Candidates.size());
}

// Fills m_ArgKinds so that its index is the word's position on the line: 0 is the command, 1 the
// sub-command, and from 2 on the arguments, which m_sArgs counts from 0. For SET OUTFIT the
// entries are command, sub-command, characters, outfits. An unrecognised sub-command leaves just
// the first two, so CompletionStep offers nothing from position 2 on.
void TConsole::BuildArgumentKinds()
{
    m_iSceneArg = -1;
    std::vector<int>& kinds = m_ArgKinds;
    kinds.assign(1, eCompleteCommand);
    auto add = [&](std::initializer_list<int> more) { kinds.insert(kinds.end(), more); };
    switch (m_eCommand) {
    case eConsoleChange:
        add({eCompleteSubCommand});
        if (m_eObject == eConsoleCharacter) {
            add({eCompleteCharacters});
        } else if (m_eObject == eConsoleScene) {
            add({eCompleteScenes, eCompleteSceneObjects});
            // The scene is the first argument here, so the object list for the next word reads it
            // from m_sArgs[0].
            m_iSceneArg = 0;
        }
        break;
    case eConsoleSet:
        add({eCompleteSubCommand});
        switch (m_eObject) {
        case eConsoleCondition: add({eCompleteConditions, eCompleteTrueFalse}); break;
        case eConsoleValue: add({eCompleteValues, eCompletePercent}); break;
        case eConsoleAlpha:
        case eConsoleBgAlpha:
        case eConsoleCommandBgAlpha: add({eCompletePercent}); break;
        case eConsoleCharacterToObject: add({eCompleteCharacters, eCompleteObjects}); break;
        case eConsoleCharacterToScene: add({eCompleteCharacters, eCompleteScenes}); break;
        case eConsoleCharacterToSceneObject:
            add({eCompleteCharacters, eCompleteScenes, eCompleteSceneObjects});
            // The character comes first in this command, which moves the scene to m_sArgs[1].
            m_iSceneArg = 1;
            break;
        case eConsoleOutfit: add({eCompleteCharacters, eCompleteOutfits}); break;
        case eConsoleTrace: add({eCompleteTraceKinds, eCompleteOnOff}); break;
        case eConsoleTextWrap: add({eCompleteOnOff}); break;
        // This kind has no case in BuildCompletionList and falls to its default, so the word is
        // known to the command but gets an empty list.
        case eConsoleFont: add({eCompleteNothing}); break;
        case eConsoleBgColour:
        case eConsoleCommandBgColour: add({eCompleteColours}); break;
        default: break;
        }
        break;
    case eConsolePrint:
    case eConsoleLoad:
    case eConsoleSave: add({eCompleteSubCommand}); break;
    case eConsoleShow:
        add({eCompleteSubCommand});
        switch (m_eObject) {
        case eConsoleCharacterAnimation: add({eCompleteCharacters, eCompleteCharacterAnimations}); break;
        case eConsoleObjectAnimation: add({eCompleteAnimatedSceneObjects, eCompleteObjectAnimations}); break;
        case eConsoleScene: add({eCompleteScenes}); break;
        case eConsoleCharacter: add({eCompleteCharacters}); break;
        case eConsoleTextures:
        case eConsoleAnimationDetails: add({eCompleteOnOff}); break;
        default: break;
        }
        break;
    case eConsoleClear:
        add({eCompleteClearWords});
        if (m_eObject == eConsoleTrace)
            add({eCompleteTraceKinds});
        break;
    case eConsoleAdd:
        add({eCompleteSubCommand});
        if (m_eObject == eConsoleItem)
            add({eCompleteItems});
        break;
    case eConsoleRemove:
        add({eCompleteSubCommand});
        if (m_eObject == eConsoleItem)
            add({eCompleteItems});
        else if (m_eObject == eConsoleAction)
            add({eCompleteRunningActions});
        else if (m_eObject == eConsoleAnimation)
            add({eCompleteRunningAnimations});
        break;
    default: break;
    }
}

// Narrows by moving a window over m_Candidates, not by removing entries. Deleting a letter can
// therefore widen the choice again without asking the game for names. The comparison ignores case,
// and an empty word shows everything.
void TConsole::FilterCompletion(const wxString& word)
{
    m_iShown = 0;
    m_iFirstShown = 0;
    m_iSelected = 0;
    if (word.empty()) {
        m_iShown = static_cast<int>(m_Candidates.size());
        return;
    }
    auto matches = [&](const wxString& candidate) {
        return candidate.size() >= word.size() && wxString(candidate.substr(0, word.size())).CmpNoCase(word) == 0;
    };
    size_t i = 0;
    // Skips to the first match and then counts matches until the first mismatch. In the SHOW
    // table, the word CHARACTER gives m_iFirstShown 1 and m_iShown 2, for CHARACTER and
    // CHARACTERANIMATION. With no match, m_iFirstShown ends at the list's size, which makes
    // CompletionStep refuse an accept.
    while (i < m_Candidates.size() && !matches(m_Candidates[i]))
        ++i;
    m_iFirstShown = static_cast<int>(i);
    while (i < m_Candidates.size() && matches(m_Candidates[i])) {
        ++i;
        ++m_iShown;
    }
    // A word already typed in full needs no pop-up. The entry stays at m_iFirstShown, so accepting
    // still works and replaces the typed word with the list's spelling.
    if (m_iShown == 1 && m_Candidates[size_t(m_iFirstShown)].CmpNoCase(word) == 0)
        m_iShown = 0;
}

// Scans from the line's start to the cursor, because only that tells whether a blank lies inside
// quotes. For SHOW SCENE "Old m with the cursor at the end, position is 2, start is 11 (the
// quote), the text is Old m without the quote, and end is 17, the line's length.
TConsole::TWordAtCursor TConsole::FindWordAtCursor() const
{
    TWordAtCursor word;
    const int length = static_cast<int>(m_sInput.size());
    const int cursor = std::clamp(m_iCursor, 0, length);
    bool inWord = false;
    bool quoted = false;
    int textStart = 0;
    for (int i = 0; i < cursor; ++i) {
        const char16_t c = m_sInput[size_t(i)];
        if (inWord) {
            if (quoted) {
                // A quote closes the word only when a blank follows it. That blank is consumed in
                // the same step, so the next word starts two characters on.
                if (c == u'"' && i + 1 < length && m_sInput[size_t(i + 1)] == u' ') {
                    inWord = false;
                    ++word.position;
                    word.start = i + 2;
                    ++i;
                }
            } else if (c == u' ') {
                inWord = false;
                ++word.position;
                word.start = i + 1;
            }
        } else if (c != u' ') {
            inWord = true;
            quoted = c == u'"';
            // The first word starts at the line's start, leading blanks included.
            word.start = word.position == 0 && !quoted ? 0 : i;
            textStart = quoted ? i + 1 : i;
        }
    }
    // Between words, start and end are equal, so accepting a candidate inserts it without
    // replacing anything. Further blanks in a row don't raise the position.
    if (!inWord) {
        word.end = word.start;
        return word;
    }
    word.inside = true;
    // The word is read on past the cursor to its own end, so editing in its middle still narrows
    // by, and replaces, the whole word. The end also takes in the closing quote and one following
    // blank, limited to the line's length.
    int stop = cursor;
    if (quoted) {
        while (stop < length && m_sInput[size_t(stop)] != u'"')
            ++stop;
        word.end = std::min(length, stop + 2);
    } else {
        while (stop < length && m_sInput[size_t(stop)] != u' ')
            ++stop;
        word.end = std::min(length, stop + 1);
    }
    word.text = m_sInput.substr(size_t(textStart), size_t(stop - textStart));
    return word;
}

// Handles one request, with accept ahead of rebuild and rebuild ahead of narrowing; the first two
// return early. A rebuild shows the full list even if the cursor is inside a word, and narrowing
// starts with the next edit.
void TConsole::CompletionStep(const TCompletionRequest& request)
{
    const TWordAtCursor word = FindWordAtCursor();
    bool rebuild = request.rebuild;
    if (!word.inside && request.blank) {
        rebuild = true;
        m_bPlacePopup = true;
    } else if (request.edited && word.position != m_iLastWord) {
        // The list belongs to the word it was built for, recorded in m_iLastWord. Once an edit
        // puts the cursor in another word, those candidates no longer apply.
        HideCompletion();
    }
    if (request.accept) {
        // The selection counts from the start of the narrowed run, so m_iFirstShown is added to
        // reach the entry in the full list. An index outside the list leaves the line unchanged.
        const int index = m_iFirstShown + m_iSelected;
        if (index < 0 || index >= static_cast<int>(m_Candidates.size()))
            return;
        wxString inserted = m_Candidates[size_t(index)];
        // Names with a blank are quoted, or FindWordAtCursor would split them into several words.
        if (inserted.find(u' ') != wxString::npos)
            inserted = u"\"" + inserted + u"\"";
        // The word's end already includes the blank after it, so one is put back when text
        // follows. With SH SCENE and the cursor at 2, start is 0 and end is 3; accepting SHOW
        // gives SHOW SCENE with the cursor at 4.
        wxString after = m_sInput.substr(size_t(std::min<int>(word.end, static_cast<int>(m_sInput.size()))));
        m_sInput = m_sInput.substr(0, size_t(word.start)) + inserted;
        m_iCursor = word.start + static_cast<int>(inserted.size());
        // Kept text after the word stays a word of its own.
        if (!after.empty())
            m_sInput += u" " + after;
        HideCompletion();
        return;
    }
    if (rebuild) {
        // The order matters: the kinds are chosen from the command and sub-command on the line,
        // and BuildCompletionList then needs both the kind and m_iSceneArg. A position beyond the
        // known kinds hides the pop-up.
        ParseCommand();
        BuildArgumentKinds();
        m_iLastWord = word.position;
        if (word.position < static_cast<int>(m_ArgKinds.size()))
            BuildCompletionList(m_ArgKinds[size_t(word.position)]);
        else
            HideCompletion();
        return;
    }
    if (request.edited)
        FilterCompletion(word.text);
}

void TConsole::DrawCompletion(TFontInterface& fonts, int h)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (m_iShown <= 0 || !renderer)
        return;
    const int y0 = m_iMarginY + h + 2;
    // When the run is longer than m_iMaxRows, an extra row with dots is added below the full
    // number of rows. With 12 candidates and a limit of 8, 8 names are drawn and the frame is 9
    // rows high.
    const bool more = m_iShown > m_iMaxRows;
    const int rows = more ? m_iMaxRows : m_iShown;
    const int totalRows = rows + (more ? 1 : 0);
    int width = 0;
    // Only the names actually drawn are measured, so the pop-up's width follows the narrowed list.
    for (int i = 0; i < rows; ++i)
        width = std::max(width, fonts.GetTextSize(m_Candidates[size_t(m_iFirstShown + i)]).x);
    // The frame is one unit larger than the rows on every side, so the backgrounds filled
    // afterwards don't cover it.
    renderer->DrawRect(wxRect(m_iPopupX - 1, y0 - 1, width + 2, totalRows * h + 2), uint32_t(m_iFrameColour), 1.0f);
    for (int row = 0; row < rows; ++row) {
        const bool selected = row == m_iSelected;
        renderer->FillRect(wxRect(m_iPopupX, y0 + row * h, width, h),
                           uint32_t(selected ? m_iSelectColour : m_iPopupColour),
                           selected ? m_fSelectAlpha : m_fPopupAlpha);
    }
    if (more) {
        renderer->FillRect(wxRect(m_iPopupX, y0 + rows * h, width, h), uint32_t(m_iFrameColour), m_fPopupAlpha);
        fonts.DrawText(u"...", wxPoint(m_iPopupX, y0 + rows * h), nullptr, 1.0f);
    }
    for (int row = 0; row < rows; ++row)
        fonts.DrawText(m_Candidates[size_t(m_iFirstShown + row)], wxPoint(m_iPopupX, y0 + row * h), nullptr, 1.0f);
}
