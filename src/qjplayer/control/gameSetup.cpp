// Opening, loading, replacing and setting up a game: the game control's operations between a
// game file and the first frame.

#include <array>
#include <utility>

#include "baselib/composedfile.h"
#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/profiler.h"
#include "baselib/scripthost.h"
#include "baselib/stdpaths.h"
#include "baselib/stopwatch.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "datastruct/loadingType.h"
#include "datastruct/type.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/spine.h"
#include "mmedialib/sound.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/console/console.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/loadingControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/sceneActionArea.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

namespace
{

/// The skip-text command of an action part, and the game switch command whose first value 1 skips.
constexpr int kPartSkipText = 107;
constexpr int kPartGameSwitch = 153;

/// The key codes a key action can name, in the order they are compared.
const std::vector<int32_t>& KeyActionCodes()
{
    static const std::vector<int32_t> codes = [] {
        std::vector<int32_t> list = {32, 13, 27, 8, 44, 46, 43, 45};
        for (int32_t code = 1073741882; code <= 1073741893; ++code)
            list.push_back(code);
        list.insert(list.end(), {1073741904, 1073741903, 1073741906, 1073741905});
        for (int32_t code = 48; code <= 57; ++code)
            list.push_back(code);
        for (int32_t code = 97; code <= 122; ++code)
            list.push_back(code);
        for (int32_t code = 1000001; code <= 1000015; ++code)
            list.push_back(code);
        return list;
    }();
    return codes;
}

/// Writes a single link without notifying the listeners.
void SetLinkSilently(const TZorObjRef& row, int field, const TZorObjRef& target)
{
    row.ClearLink(field, false);
    if (!target.IsEmpty())
        row.AddLink(field, target, false);
}

bool HasExtension(const wxString& extension, const char16_t* wanted)
{
    return extension.CmpNoCase(wxString(wanted)) == 0;
}

} // namespace

int ClassifyGameFile(const wxString& path)
{
    std::array<char, 4> magic = {'E', 'O', 'F', '_'};
    {
        wxFile file(path);
        if (file.IsOpened())
            file.Read(magic.data(), magic.size());
    }
    const wxString extension = wxFileName(path).GetExt();
    if (HasExtension(extension, u"zor") || HasExtension(extension, u"exe") ||
        std::string(magic.data(), magic.size()) == "ZOR3")
        return eGameFileContainer;
    if (HasExtension(extension, u"kro") || HasExtension(extension, u"krb"))
        return eGameFileProject;
    return eGameFileOther;
}

bool TGameControl::OpenGame(wxString& path, wxString& password, bool preload)
{
    m_gamePath = NormalizedPath(path);
    // Engine paths use backslashes: a path that starts with one is absolute here.
    if (m_gamePath.empty() || m_gamePath[0] != u'\\') {
        m_gamePath = NormalizedPath(TStandardPaths().GetDataDir(false) + u"/" + path);
        LogAt(eLogInfo, u"m_gamePath: %s", DisplayPath(m_gamePath));
    }

    const int kind = ClassifyGameFile(m_gamePath);
    password.clear();
    if (kind == eGameFileContainer) {
        password = GetContainerPasswords().m_game;
        if (!InitMainComposedFile(m_gamePath, password))
            return false;
        // The project is the container's last member.
        const TComposedFile* container = GetMainComposedFile();
        const int32_t count = container->GetCount();
        wxFileName member(m_gamePath);
        member.SetExt(container->MakeVirtualPath(member.GetExt(), count != 0 ? count - 1 : 0));
        path = member.GetFullPath();
    } else if (kind == eGameFileProject) {
        path = m_gamePath;
    }
    if (!FileExists(m_gamePath))
        return false;
    SetWorkingDirectory(m_gamePath);

    if (!m_pGame->LoadFile(path, password, t_DATAGAME, eLoadingTypePreload, nullptr, nullptr, nullptr))
        return false;

    const TZorObjRef game = m_pGame->GetMainObject();
    if (game.IsEmpty())
        return true;
    if (preload) {
        // The first Loadings row describes the loading screen (an absent row: an empty one).
        TZorObjList loadings;
        m_pGame->GetObjects(eLoadings, loadings, false);
        TLoadingScreenDescription description;
        if (!loadings.empty()) {
            const TZorObjRef loading(loadings[0]);
            description.m_background = loading.GetSprite(XmlId::LoadingSprite);
            description.m_bar = loading.GetSprite(XmlId::LoadingStatusSprite);
            description.m_iBarX = description.m_bar.GetPosition().x;
            description.m_iBarY = description.m_bar.GetPosition().y;
            description.m_bGrow = !loading.GetBool(XmlId::LoadingStatusCover);
            description.m_sSound = loading.GetPath(XmlId::LoadingMusic);
        }
        SetLoadingScreen(description);
    }

    // Both open nothing unless the game file is a container.
    const wxString gamePassword = GetContainerPasswords().m_game;
    std::vector<TUTF8String> containers;
    if (game.GetStrings(XmlId::GameContainers, containers) > 0 && !containers.empty()) {
        InitListedContainers(gamePassword, containers);
    } else {
        InitContainers(gamePassword, game.GetInt(XmlId::GameGameComposedFiles),
                       game.GetPath(XmlId::GameGameComposedFile), game.GetInt(XmlId::GameSceneComposedFiles),
                       game.GetPath(XmlId::GameSceneComposedFile), game.GetInt(XmlId::GameCharacterComposedFiles),
                       game.GetPath(XmlId::GameCharacterComposedFile),
                       game.GetInt(XmlId::GameInterfaceComposedFiles),
                       game.GetPath(XmlId::GameInterfaceComposedFile), game.GetInt(XmlId::GameMovieComposedFiles),
                       game.GetPath(XmlId::GameMovieComposedFile));
    }
    return true;
}

bool TGameControl::InitGame(const wxString& path, const wxString& password, const wxString& language,
                            bool showLoading)
{
    TZorObjRef game = m_pGame->GetMainObject();
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (renderer) {
        renderer->SetTextureFilters(game.GetInt(XmlId::GameMinificationFilter) != 0,
                                    game.GetInt(XmlId::GameMagnificationFilter) != 0);
        renderer->PreallocateTexturePages(game.GetInt(XmlId::GamePreallocatedTextures));
    }

    ApplyGameResolution();
    wxSize resolution(0, 0);
    GetResolution(resolution.x, resolution.y);
    if (TLoadingControl* loading = GetLoadingControl())
        loading->SetSize(resolution.x, resolution.y);
    if (showLoading) {
        TLoadingScreenDescription description = GetLoadingScreen();
        description.m_iScreenWidth = resolution.x;
        description.m_iScreenHeight = resolution.y;
        SetLoadingScreen(description);
        StartLoadingScreen();
    }

    // The diagnostics overlay's memory report shows what the project's structure takes.
    SetMemoryCheckpoint("Struktur");
    const bool loaded =
        m_pGame->Load(path, password, eLoadingTypeComplete, false, showLoading ? this : nullptr, nullptr);
    CloseMemoryCheckpoint();
    if (!loaded) {
        LogAt(eLogError, u"Error loading game data from file '%s'", DisplayPath(m_gamePath));
        return false;
    }
    game = m_pGame->GetMainObject();
    if (renderer)
        renderer->SetSpriteCacheSize(game.GetInt(XmlId::GamePictureCacheSize));

    // The requested language, else the game's standard one; the first language when none matches.
    const wxString standardName = FromUTF8(game.GetLink(XmlId::GameStandardLanguage).GetName().c_str());
    TZorObjList languages;
    m_pGame->GetObjects(eLanguages, languages, false);
    const auto findLanguage = [&languages](const wxString& name, TZorObjRef& found) {
        const std::string wanted = name.ToUTF8();
        for (TGloamcrestObject* row : languages)
            if (std::string(TZorObjRef(row).GetName().c_str()) == wanted) {
                found = TZorObjRef(row);
                return true;
            }
        return false;
    };
    if (!languages.empty()) {
        TZorObjRef chosen(languages[0]);
        if (!language.empty() && !findLanguage(language, chosen)) {
            findLanguage(standardName, chosen);
            wxString names;
            for (TGloamcrestObject* row : languages) {
                if (!names.empty())
                    names += u", ";
                names += FromUTF8(TZorObjRef(row).GetName().c_str());
            }
            LogAt(eLogWarning, u"The language '%s' is not one of the game's (%s): the game plays in %s.",
                  language, names, FromUTF8(chosen.GetName().c_str()));
        } else if (language.empty()) {
            findLanguage(standardName, chosen);
        }
        SetCurrentTextLanguage(chosen);
        LogAt(eLogInfo, u"Language: %s", FromUTF8(chosen.GetName().c_str()));
    }

    if (TCursorControl* cursors = GetCursorControl()) {
        TZorObjList rows;
        m_pGame->GetObjects(eCursors, rows, false);
        for (TGloamcrestObject* row : rows)
            cursors->RegisterCursor(TZorObjRef(row));
        rows.Clear();
        m_pGame->GetObjects(eButtons, rows, false);
        for (TGloamcrestObject* row : rows) {
            const TZorObjRef button(row);
            const TZorObjRef cursor = button.GetLink(XmlId::ButtonCursor);
            if (!cursor.IsEmpty())
                cursors->AddButtonCursor(cursor, button);
        }
    }
    SetScrollSpeed(static_cast<float>(game.GetInt(XmlId::GameScrollSpeed) / 1000.0));
    SetMouseHoldTime(game.GetInt(XmlId::GameHoldTime));

    if (!SetUpGame()) {
        LogAt(eLogError, u"Failed to initialize game.");
        return false;
    }
    SetSceneControl(m_pSceneControl.get());
    if (showLoading)
        if (TLoadingControl* loading = GetLoadingControl())
            loading->StopLoadingSound(GetSoundInterface());
    return true;
}

bool TGameControl::ReplaceGame(const wxString& fileName, bool start)
{
    // The set-up of the new game runs scripts and hooks (animations start): one that asks for a
    // replacement again would set up a game inside the set-up of the other, without end.
    if (m_bReplacingGame) {
        LogAt(eLogError, u"The game is already being replaced; '%s' is not opened.", fileName);
        return false;
    }
    // The frames of a scene change's transition update the game: the change goes on with the
    // old game's scene once they end, and the new game's scene could not be shown.
    if (GetSceneControl().IsChangingScene()) {
        LogAt(eLogError, u"The game is not replaced while the scene changes; '%s' is not opened.", fileName);
        return false;
    }
    m_bReplacingGame = true;
    const bool replaced = ReplaceGameNow(fileName, start);
    m_bReplacingGame = false;
    return replaced;
}

bool TGameControl::ReplaceGameNow(const wxString& fileName, bool start)
{
    wxString password;
    wxString path = NormalizedPath(wxFileName(m_gamePath).GetPath() + u"/" + fileName);
    if (!FileExists(path)) {
        LogAt(eLogError, u"game file does not exists %s", DisplayPath(path));
        return false;
    }
    // Replacing deletes every runtime character, also the one whose walk or stop asked the hook
    // and goes on with its own objects once the hook returns.
    if (IsCharacterDirectionHookRunning()) {
        LogAt(eLogError, u"A game cannot be replaced while a character's direction hook runs: '%s'",
              DisplayPath(path));
        return false;
    }
    // Nothing of the running game goes before the new one is known to load.
    if (!CheckGameFile(path))
        return false;
    const wxString language =
        FromUTF8(m_pGame->GetMainObject().GetLink(XmlId::GameStandardLanguage).GetName().c_str());
    if (TCursorControl* cursors = GetCursorControl())
        cursors->ClearCursors();
    ClearLuaLinkCache(TObjId(), -1);
    // The old game's handlers never answer for the new game (its set-up scripts register their
    // own), nor for the old game's end: the texts stopped and the animations of the characters
    // deleted below would call them while the character list is half deleted.
    ForgetEventHandlers();
    // The old game's texts, characters and interfaces go before its rows are replaced (a text
    // would keep speaking for a deleted character). Its running animations go first, while their
    // owners still live: a new game without a scene to show has no scene change to end them.
    StopAllTexts();
    {
        // As at the control's end, a character that loses its animation here shows no other one:
        // a walking character would start its walk animation again while the list is deleted.
        const bool restoring = std::exchange(m_bRestoring, true);
        DeleteAllAnimations();
        DeleteCharactersAndInterfaces();
        m_bRestoring = restoring;
    }
    // The old game's actions never run in the new one, nor answer for its definitions.
    EndActionsForNewGame();
    DropTweens();
    // The new game's outfit numbers and model paths name its own skeleton files; what the old
    // game still shows keeps its objects until it lets go.
    TSpineCache::Instance().ForgetGame();
    if (!OpenGame(path, password, false))
        return false;
    if (!InitGame(path, password, language, false))
        return false;
    RegisterAsListener();
    if (start) {
        ShowCurrentScene();
        const TZorObjRef action = m_pGame->GetMainObject().GetLink(XmlId::GameStartAction);
        if (!action.IsEmpty())
            AddAction(action);
    }
    return true;
}

bool TGameControl::ReplaceGameFromScript(const wxString& fileName, bool start)
{
    const bool retiring = m_bRetireOldObjects;
    m_bRetireOldObjects = true;
    const bool replaced = ReplaceGame(fileName, start);
    m_bRetireOldObjects = retiring;
    return replaced;
}

bool TGameControl::CheckGameFile(const wxString& path)
{
    wxString project = path;
    wxString password;
    const bool container = ClassifyGameFile(path) == eGameFileContainer;
    bool readable = true;
    if (container) {
        // The project is the container's last member, read through the main container.
        password = GetContainerPasswords().m_game;
        readable = InitMainComposedFile(path, password) && GetMainComposedFile()->GetCount() > 0;
        if (readable) {
            const TComposedFile* composed = GetMainComposedFile();
            wxFileName member(path);
            member.SetExt(composed->MakeVirtualPath(member.GetExt(), composed->GetCount() - 1));
            project = member.GetFullPath();
        }
    }
    if (readable) {
        TGloamcrestGame check;
        int version = -1;
        readable = check.LoadFile(project, password, t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr);
        if (readable && version > kGameDataVersion) {
            LogAt(eLogError, u"Game file '%s' has data version %d; this player reads games up to version %d",
                  DisplayPath(path), version, kGameDataVersion);
            // The preload laid the schema out for the file's version and left its parent links.
            check.DiscardRead(version, check.GetProjectType(), check.GetRevision());
            readable = false;
        }
        if (readable)
            readable = check.Load(project, password, eLoadingTypeComplete, false, nullptr, nullptr);
        // What the set-up refuses is refused here, before anything of the running game goes.
        if (readable)
            readable = CanSetUp(check);
    }
    if (container) {
        // The running game goes on reading its own container.
        const wxString gamePassword = GetContainerPasswords().m_game;
        InitMainComposedFile(m_gamePath, gamePassword);
    }
    if (!readable)
        LogAt(eLogError, u"Game file '%s' cannot be loaded; the running game goes on", DisplayPath(path));
    return readable;
}

bool TGameControl::CanSetUp(const TGloamcrestGame& game)
{
    TZorObjList rows;
    game.GetObjects(eCharacters, rows, false);
    if (rows.empty()) {
        LogAt(eLogError, u"There must be at least one character for a valid game.");
        return false;
    }
    const TZorObjRef first = game.GetMainObject().GetLink(XmlId::GameFirstCharacter);
    for (TGloamcrestObject* row : rows)
        if (!first.IsEmpty() && TZorObjRef(row) == first)
            return true;
    LogAt(eLogError, u"An active character must be defined for a valid game.");
    return false;
}

bool TGameControl::SetUpGame()
{
    const TZorObjRef game = m_pGame->GetMainObject();
    const TZorObjRef firstScene = game.GetLink(XmlId::GameFirstScene);
    m_pSceneControl->SetCurrentSceneObject(firstScene);
    SetLinkSilently(game, XmlId::GameCurrentScene, firstScene);

    game.SetBool(XmlId::GameScrollCenterCharacter, true, 2);
    game.SetBool(XmlId::GameScrollTo, false, 2);
    game.SetPoint(XmlId::GameScrollPosition, wxPoint(0, 0), 2);
    game.SetInt(XmlId::GameScrollDirectionHorizontal, 0, 2);
    game.SetInt(XmlId::GameScrollDirectionVertical, 0, 2);
    // The scene objects outlive a replaced game, and the first scene is shown in the one the
    // game before showed its last scene but one in: the view starts where the row says, at the
    // scene's corner, not where the game before left either of its views.
    if (auto* scenes = dynamic_cast<TGSceneControl*>(m_pSceneControl.get())) {
        scenes->GetCurrentSceneObject()->SetScrollPosition(wxPoint(0, 0));
        scenes->GetPreviousSceneObject()->SetScrollPosition(wxPoint(0, 0));
    } else if (TPaintControl* scene = m_pSceneControl->GetCurrentScene()) {
        scene->SetScrollPosition(wxPoint(0, 0));
    }
    ResetScrollVelocities();
    // The game file's load clears the quake field silently: a quake the game before left running
    // would go on shaking the new game's views and every place worked out from them.
    if (game.GetBool(XmlId::GameQuake))
        StartQuake(game.GetInt(XmlId::GameQuakeForce), game.GetInt(XmlId::GameQuakeSpeed));
    else
        StopQuake();

    SetSceneControl(m_pSceneControl.get());
    m_pCurrentCharacter = nullptr;
    m_lastSceneMousePosition = wxPoint(-1, -1);
    m_lastMousePosition = wxPoint(-1, -1);
    // A second set-up (a replaced game) starts without the earlier game's objects.
    DeleteCharactersAndInterfaces();
    BuildActionAreas(*m_pGame);

    TStopWatch watch;
    watch.Start();
    if (!CreateCharacters())
        return false;
    CreateInterfaces();
    for (TGCharacter* character : m_characters)
        character->UpdateInterfaces();
    ShowCharacterInterfaces();
    SelectActiveCommand();
    LogAt(eLogInfo, u"Interfaces loaded. Needed time: %ld ms", watch.Time64());
    watch.Start();

    CreateFonts();
    BuildKeyActions();
    RunStartScripts();
    m_pConsole->InitLayout();
    LogAt(eLogInfo, u"Scripts loaded. Needed time: %ld ms", watch.Time64());
    // The first update measures from here, not from the start of a long load.
    StartUpdateClock();
    return true;
}

bool TGameControl::CreateCharacters()
{
    TZorObjList rows;
    m_pGame->GetObjects(eCharacters, rows, false);
    if (rows.empty()) {
        LogAt(eLogError, u"There must be at least one character for a valid game.");
        return false;
    }
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        const TZorObjRef startObject = row.GetLink(XmlId::CharacterStartObject);
        const TZorObjRef startScene = startObject.GetParent();
        auto* character = new THCharacter(row, startScene);
        character->Reload();
        const int direction = startObject.GetInt(XmlId::ObjectDirection);
        character->SetToScene(startScene, startObject.GetPoint(XmlId::ObjectPosition),
                              direction == -1 ? 270 : direction);
        m_characterIndex[static_cast<uint32_t>(row.GetId().GetNumber())] = static_cast<int>(m_characters.size());
        m_characters.push_back(character);
    }

    const TZorObjRef game = m_pGame->GetMainObject();
    const TZorObjRef first = game.GetLink(XmlId::GameFirstCharacter);
    for (TGCharacter* character : m_characters) {
        if (first.IsEmpty() || !(*character == first))
            continue;
        TakeCurrentCharacter(character);
        SetLinkSilently(game, XmlId::GameActiveCommand, character->GetLink(XmlId::CharacterActiveCommand));
    }
    if (!m_pCurrentCharacter) {
        LogAt(eLogError, u"An active character must be defined for a valid game.");
        return false;
    }
    m_pItemsCharacter = m_pCurrentCharacter;
    return true;
}

void TGameControl::TakeCurrentCharacter(TGCharacter* character)
{
    const TZorObjRef game = m_pGame->GetMainObject();
    m_pCurrentCharacter = character;
    m_pScrollCharacter = character;
    SetLinkSilently(game, XmlId::GameCurrentCharacter, *character);
    SetLinkSilently(game, XmlId::GameScrollCharacter, *character);
}

void TGameControl::CreateInterfaces()
{
    TZorObjList rows;
    m_pGame->GetMainObject().GetLinksSorted(XmlId::GameInterfaces, rows);
    for (TGloamcrestObject* row : rows)
        if (TGInterface* interface = CreateInterface(TZorObjRef(row)))
            m_interfaces.push_back(interface);
}

void TGameControl::CreateFonts()
{
    TZorObjList fonts;
    m_pGame->GetObjects(eFonts, fonts, true);
    if (auto* service = dynamic_cast<TFontService*>(GetFontManager()))
        service->GetManager().AddFonts(fonts);
}

void TGameControl::BuildKeyActions()
{
    m_keyActions.clear();
    TZorObjList actions;
    m_pGame->GetMainObject().GetLinks(XmlId::GameActions, 0, actions);
    for (TGloamcrestObject* object : actions) {
        const TZorObjRef action(object);
        const int32_t type = action.GetInt(XmlId::ActionExecutionType);
        TKeyAction record;
        record.m_iKind = type >= 1000001 && type <= 1000015 ? 4 : 1;
        record.m_iKey = type;
        for (const int32_t code : KeyActionCodes())
            if (type == code + 10000) {
                record.m_iKind = type >= 1010001 && type <= 1010015 ? 5 : 2;
                record.m_iKey = type - 10000;
                break;
            }
        TZorObjList parts;
        action.GetLinksSorted(XmlId::ActionActionParts, parts);
        for (TGloamcrestObject* part : parts) {
            const int command = TZorObjRef(part).GetInt(XmlId::ActionPartCommand);
            if (command == kPartSkipText ||
                (command == kPartGameSwitch && TZorObjRef(part).GetInt(XmlId::ActionPartInt) == 1)) {
                record.m_bSkipText = true;
                break;
            }
        }
        record.m_action = action;
        m_keyActions.push_back(record);
    }
}

void TGameControl::RunStartScripts()
{
    // The game's folder is the working folder.
    const wxString controller = NormalizedPath(GetCwd() + u"/controller.lua");
    if (FileExists(controller)) {
        const std::string code = ReadFileToString(ToSystemPath(controller));
        RunLuaScript(code.c_str(), "controller");
    }
    TZorObjList scripts;
    m_pGame->GetMainObject().GetLinksSorted(XmlId::GameScriptLinks, scripts);
    for (TGloamcrestObject* object : scripts) {
        const TZorObjRef script(object);
        if (script.GetInt(XmlId::ScriptType) != 1)
            continue;
        if (std::string(script.GetName().c_str()).find("sha1") != std::string::npos)
            continue;
        wxString text = script.GetString(XmlId::ScriptScript);
        text.Replace(u"<br/>", u"\n");
        const std::string chunk =
            wxString::Format(u"(%d,%d)", script.GetId().GetTable(), script.GetId().GetNumber()).ToUTF8();
        RunLuaScript(text.ToUTF8().c_str(), chunk.c_str());
    }
}

void TGameControl::StartNewGame()
{
    const TZorObjRef action = m_pGame->GetMainObject().GetLink(XmlId::GameStartAction);
    if (action.IsEmpty())
        return;
    AddAction(action);
    RunActions(false);
}

void TGameControl::ShowCurrentScene()
{
    if (TSoundInterface* sound = GetSoundInterface())
        sound->StopAll();
    // The start-up scripts run before the game row has its listener: a scene one of them chose
    // there is the one the game starts in, not the set-up's first scene.
    TZorObjRef scene = m_pSceneControl->GetCurrentSceneRow();
    const TZorObjRef chosen = m_pGame->GetMainObject().GetLink(XmlId::GameCurrentScene);
    if (!chosen.IsEmpty() && chosen.GetId().GetTable() == eScenes)
        scene = chosen;
    if (!scene.IsEmpty())
        m_pSceneControl->ChangeScene(scene, false, false);
}
