/*
 * Runs the characters of a scene: hit testing, walking, following, facing, outfit animations,
 * comments and items. The database row is the shared state: a notified write reaches
 * THCharacter::HandleEvent, which starts the matching work, while the character's own bookkeeping
 * is written with mode 2 and does not come back to it. A new destination thus leads to WalkTo,
 * which plans a route and sets the walking state; WalkStep then moves the character until
 * StopWalking ends the walk. Each change of state picks an animation through GetDirectionIndex,
 * and RemoveAnimation brings in the next one when an animation goes. SetOutfit has to fill the
 * animation and direction tables before an animation can be chosen.
 */
#include "qjplayer/runtime/characterManaged.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "baselib/log.h"
#include "baselib/random.h"
#include "baselib/sprite.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/sceneActionArea.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjplayer/runtime/waySystemRows.h"
#include "qjtables/action.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

namespace
{
// Kept inside a function so that the string is built at its first use, whatever the order in which
// static objects of other files are set up.
wxString& DirectionHookName()
{
    static wxString name;
    return name;
}

/// How many direction hooks are running (a hook may walk another character).
int& DirectionHookDepth()
{
    static int depth = 0;
    return depth;
}

/// Counts the direction hook as running until its Lua function returns.
class TDirectionHookScope
{
  public:
    // A count and not a flag, because hooks can nest: when the inner one ends, 2 goes back to 1
    // and the outer one still counts as running. The destructor lowers the count on every way out
    // of the scope.
    TDirectionHookScope() { ++DirectionHookDepth(); }
    ~TDirectionHookScope() { --DirectionHookDepth(); }
    TDirectionHookScope(const TDirectionHookScope&) = delete;
    TDirectionHookScope& operator=(const TDirectionHookScope&) = delete;
};

// One value shared by all characters. WalkTo stores here the destination to which it found no
// path; (-1, -1) stands for none.
wxPoint& LastUnreachable()
{
    static wxPoint point(-1, -1);
    return point;
}

const wxPoint kNoPoint(-1, -1);

bool IsIndexIn(int index, size_t size)
{
    // The sign is tested before the cast, because -1, the usual value for no index, would become a
    // huge unsigned number.
    return index >= 0 && static_cast<size_t>(index) < size;
}

int64_t CircularDistance(int x, int y)
{
    // In 64 bits: directions are authors' numbers and may be anything.
    const int64_t d = int64_t{x} - y;
    // The shorter way round the circle: for 350 and 10 the three candidates are 340, 20 and 700,
    // so the result is 20. Only one full turn is taken into account, so numbers further apart than
    // that keep a large distance.
    return std::min({std::abs(d), std::abs(d - 360), std::abs(d + 360)});
}

/// Degrees by which the heading of a walk planned again after a load may differ from the saved
/// one and still be the same leg: the saved position is rounded to whole pixels, which turns
/// the angle to the target by a few degrees, where a path that leads elsewhere turns by more.
constexpr int64_t kResumedLegTolerance = 20;

} // namespace

void SetCharacterDirectionHook(const wxString& name)
{
    DirectionHookName() = name;
}

bool IsCharacterDirectionHookRunning()
{
    return DirectionHookDepth() > 0;
}

wxPoint GetLastUnreachableDestination()
{
    return LastUnreachable();
}

void SetLastUnreachableDestination(const wxPoint& point)
{
    LastUnreachable() = point;
}

// ---------------------------------------------------------------------------------------------
// TMCharacter

TMCharacter::TMCharacter(const TZorObjRef& character) : TManagedObject(character)
{
    // A click on a character may walk the current character to it, and FinishEvent runs.
    m_bNoWalk = false;
    m_bSkipFinish = false;
}

bool TMCharacter::HitTest(wxPoint p, const THitFilter& filter)
{
    if (!filter.m_bCharacters)
        return false;
    if (!filter.m_excludedCharacter.IsEmpty() && filter.m_excludedCharacter == *this)
        return false;
    return ContainsPoint(p);
}

bool TMCharacter::ContainsPoint(wxPoint p)
{
    if (!m_bActive)
        return false;
    if (GetInt(XmlId::CharacterMatrixId) == 1) {
        // The scripts' matrix moves what is drawn; the point goes the inverse way.
        TGameControl* control = GetGameControl();
        const wxPoint scroll = control ? control->GetScrollPosition() : wxPoint(0, 0);
        // The matrix works on coordinates without the scroll position, so the scroll is taken off
        // before the mapping and added again after it. When the mapping fails, the point is tested
        // as it came.
        if (wxPoint mapped = p - scroll; MapByInverseMatrix(mapped))
            p = mapped + scroll;
    }
    wxRect r;
    GetBoundingRect(r);
    // An empty rectangle (no picture) is never hit, although Contains reaches one unit on.
    if (r.width <= 0 || r.height <= 0 || !r.Contains(p))
        return false;
    const bool model = m_pAnimation && m_pAnimation->HasModelAnimation();
    TPictureIO* picture = m_pPicture;
    if (m_pAnimation && (m_pAnimation->IsFrameIndexValid() || model))
        picture = m_pAnimation->GetCurrentPicture();
    // A Spine animation can supply a rectangle without a picture. There are no pixels to ask then,
    // and a point inside the rectangle is a hit.
    if (!picture)
        return true;
    if (picture->GetPath().IsEmpty() && !model)
        return true;
    const float scale = picture->GetScale() / 100.0f;
    if (scale <= 0.0f)
        return false; // a picture drawn at no size shows no pixel
    if (model)
        return m_pAnimation->GetModelAnimation()->HitTest(p, picture->GetVisibleRect());
    // Back from screen to picture pixels: at a scale of 50 percent, a point 30 pixels right of the
    // rectangle's edge lies on picture column 60.
    const wxPoint d(TruncateToInt((p.x - r.x) / scale), TruncateToInt((p.y - r.y) / scale));
    return !picture->IsTransparentAt(d);
}

wxString TMCharacter::GetDisplayName() const
{
    return TSTextRef(GetLink(XmlId::CharacterName)).GetText();
}

void TMCharacter::AttachAnimation(TGAnimation* animation)
{
    QJ_ASSERT(m_pAnimation == nullptr);
    if (m_pAnimation != animation)
        HideCurrentAnimation();
    m_pAnimation = animation;
}

int TMCharacter::GetDirection() const
{
    return GetInt(XmlId::CharacterDirection);
}

void TMCharacter::GetActions(TZorObjList& out) const
{
    GetLinksSorted(XmlId::CharacterActions, out);
}

// ---------------------------------------------------------------------------------------------
// TGCharacter: object and state

TGCharacter::TGCharacter(const TZorObjRef& character, const TZorObjRef& scene) : TMCharacter(character)
{
    m_stepWatch.Start();
    m_randomWatch.Start();
    m_followWatch.Start();
    m_followReach = GetInt(XmlId::CharacterFollowReachDistance);
    // The character starts out standing and without an animation. Mode 2 matters for such writes:
    // StopWalking itself writes this field, and a notified standing state would make the field
    // handler call StopWalking again.
    SetInt(XmlId::CharacterState, kCharacterStanding, 2);
    ClearLink(XmlId::CharacterScene, false);
    if (!scene.IsEmpty())
        AddLink(XmlId::CharacterScene, scene, false);
    SetInt(XmlId::CharacterAnimState, eNoAnim, 2);
}

TGCharacter::~TGCharacter()
{
    // No running animation may keep pointing at a destroyed character: the current and the
    // layered animations are hidden for it.
    HideAnimations();
    // Entry 0 is the kind of the main animation and has to exist at all times, since other methods
    // read m_kinds[0] without a test.
    m_kinds.assign(1, 0);
    SetInt(XmlId::CharacterAnimState, eNoAnim, 2);
    m_walk.Clear();
    m_talk.Clear();
    m_standing.Clear();
    m_turn.Clear();
    m_pPicture = nullptr;
    for (CharacterCommentRecord* record : m_comments)
        delete record;
    m_comments.clear();
    m_actionAreas.clear();
    if (m_bWalkingSoundPlaying)
        if (TSoundInterface* sound = GetSoundInterface())
            sound->StopSound(m_walkingSound);
}

TZorObjRef TGCharacter::GameRow() const
{
    // Without a control or a game the result is an empty row, so callers can read links from it
    // without a test of their own.
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    return game ? game->GetMainObject() : TZorObjRef();
}

bool TGCharacter::IsInCurrentScene() const
{
    const TZorObjRef scene = GetLink(XmlId::CharacterScene);
    // The test for an empty scene comes first because the game's link can be empty too: a
    // character that is nowhere must not count as being in a current scene that is not set.
    return !scene.IsEmpty() && scene == GameRow().GetLink(XmlId::GameCurrentScene);
}

void TGCharacter::Reload()
{
    SetOutfit(GetLink(XmlId::CharacterCurrentOutfit));
    SetCommentSet(GetLink(XmlId::CharacterCurrentCommentSet));
    m_walkingSound = GetPath(XmlId::CharacterWalkingSound);
    m_bHasWalkingSound = !m_walkingSound.IsEmpty();
    // SetOutfit returns at once for an unchanged outfit, so the delay is drawn here in any case.
    ScheduleRandomAnimation();
    m_stepWatch.Start();
}

void TGCharacter::UpdateInterfaces()
{
    // Pairs the character's interface links with the control's interface objects and keeps the
    // order of the links. A link without such an object is left out. The pointers are borrowed
    // from the control, so the list has to be built again when its interfaces change.
    m_interfaces.clear();
    TGameControl* control = GetGameControl();
    if (!control)
        return;
    const std::vector<TGInterface*> all = control->GetInterfaces();
    TZorObjList links;
    GetLinksSorted(XmlId::CharacterInterfaces, links);
    for (const TZorObjRef link : links)
        for (TGInterface* interface : all)
            if (interface->GetDataObject() == link) {
                m_interfaces.push_back(interface);
                break;
            }
}

void TGCharacter::SetInterfaceItems(bool sorted)
{
    TZorObjList items;
    GetLinks(XmlId::CharacterItems, sorted ? 1 : 0, items);
    for (TGInterface* interface : m_interfaces)
        interface->SetItems(items);
}

void TGCharacter::InterfacesChanged()
{
    TGameControl* control = GetGameControl();
    // Only the current character's interfaces are on display, so a change to another character's
    // links needs no work here.
    if (!control || !(control->GetCurrentCharacterRow() == *this))
        return;
    UpdateInterfaces();
    control->RefreshShownInterfaces();
    const TZorObjRef command = GetLink(XmlId::CharacterActiveCommand);
    const bool commandShown =
        !command.IsEmpty() &&
        std::any_of(m_interfaces.begin(), m_interfaces.end(), [&](TGInterface* interface) {
            return interface->GetDataObject() == command.GetParent();
        });
    // The active command belongs to none of the character's interfaces any more. The first
    // interface in link order that has an active command of its own supplies the new one; if none
    // has, the old command stays.
    if (!commandShown) {
        for (TGInterface* interface : m_interfaces) {
            const TZorObjRef row = interface->GetDataObject();
            const TZorObjRef active = row.GetLink(XmlId::InterfaceActiveCommand);
            if (active.IsEmpty())
                continue;
            // Written again with notification, which makes that command the active one.
            row.ClearLink(XmlId::InterfaceActiveCommand, false);
            row.AddLink(XmlId::InterfaceActiveCommand, active, true);
            break;
        }
    }
    control->UpdateInterfacePositions(false, nullptr);
}

void TGCharacter::ShiftTimers()
{
    const int menu = MenuStopWatch().Time();
    for (TStopWatch* watch : {&m_stepWatch, &m_fadeWatch}) {
        // A watch that reads less than the menu time would fall below zero if it were shifted: 200
        // against 500 would leave -300. Such a watch starts again from zero.
        if (watch->Time() - menu < 0)
            watch->Start();
        else
            watch->Shift(menu);
    }
}

bool TGCharacter::IsPlayingCharacterAnimation() const
{
    return GetInt(XmlId::CharacterAnimState) == eCharacterAnim;
}

bool TGCharacter::HasSpineAnimation() const
{
    return m_pAnimation && m_pAnimation->HasSpineAnimation();
}

bool TGCharacter::IsIdleAt(const wxPoint& point) const
{
    // While animations are being unloaded the character counts as idle at every point; otherwise
    // it has to stand exactly on the given one.
    return m_state == kCharacterUnloading || (m_state == kCharacterStanding && GetPosition() == point);
}

TZorObjRef TGCharacter::GetCurrentAnimationDefinition() const
{
    return m_pAnimation ? m_pAnimation->GetDataObject() : TZorObjRef();
}

wxSize TGCharacter::GetPictureSize() const
{
    // The current frame comes first, then the character's own picture. With neither, the size is
    // zero, which callers have to expect.
    TPictureIO* picture = nullptr;
    if (m_pAnimation && m_pAnimation->IsFrameIndexValid())
        picture = m_pAnimation->GetCurrentPicture();
    if (!picture)
        picture = m_pPicture;
    if (!picture)
        return wxSize(0, 0);
    return wxSize(TruncateToInt(picture->GetScaledWidth()), TruncateToInt(picture->GetScaledHeight()));
}

wxString TGCharacter::GetWalkingSound() const
{
    wxString path = m_walkingSound;
    path.Replace(u"/", u"\\");
    // One pass only shortens runs of backslashes: four become two, and the next pass makes them
    // one. The loop ends when a pass replaces nothing.
    while (path.Replace(u"\\\\", u"\\") > 0) {
    }
    return path;
}

void TGCharacter::SavePosition()
{
    SetInt(XmlId::CharacterFollowReachDistance, m_followReach, 2);
    SetPoint(XmlId::CharacterPosition, GetPosition(), 2);
}

void TGCharacter::SaveVisibility()
{
    // Stored in whole percent, the fraction cut off: 0.5 becomes 50. Update divides by 100 to get
    // the fraction back.
    SetInt(XmlId::CharacterVisibility, TruncateToInt(m_visibility * 100.0f), 2);
}

// Sets the whole-pixel position and the exact one together. WalkStep moves the exact pair and
// derives the whole one from it, so a walk would go on from the old place if only m_x and m_y
// changed.
void TGCharacter::PlaceAt(const wxPoint& point)
{
    m_x = point.x;
    m_y = point.y;
    m_exactX = static_cast<float>(point.x);
    m_exactY = static_cast<float>(point.y);
}

void TGCharacter::Render()
{
    m_pPicture = nullptr;
    if (IsDrawable(m_pAnimation))
        m_pAnimation->SetPosition(GetPosition(), GetFloat(XmlId::CharacterSize));
    const int32_t tint = GetInt(XmlId::CharacterTint);
    // A tint whose top byte is 0 is used as it stands, for example 0x00FF8040. With any other top
    // byte the lightmap decides, and -1 is used when it is off or yields no colour. The cast to
    // unsigned keeps the shift from copying the sign bit of a negative tint.
    if ((static_cast<uint32_t>(tint) >> 24) == 0) {
        m_tint = tint;
    } else {
        int32_t colour = -1;
        TGameControl* control = GetGameControl();
        if (!GetBool(XmlId::CharacterLightmapActive) || !control ||
            !control->GetLightmapColour(GetPosition(), colour, *this))
            colour = -1;
        m_tint = colour;
    }
    // Matrix id 0 draws the character outside the scripts' transform, for this object only.
    const TMatrix1Off untransformed(GetInt(XmlId::CharacterMatrixId) == 0);
    TMCharacter::Render();
}

void TGCharacter::GetBoundingRect(wxRect& out)
{
    // The sources in order of preference: the animation's picture, widened to the model's screen
    // rectangle for a 3D model, then the Spine bounds, then the character's own picture. With none
    // of them the rectangle is empty, which ContainsPoint takes as never hit.
    if (m_pAnimation && m_pAnimation->GetCurrentPicture()) {
        out = m_pAnimation->GetCurrentPicture()->GetVisibleRect();
        if (TModelAnimation* model = m_pAnimation->GetModelAnimation())
            out = model->GetScreenRect(out);
        return;
    }
    if (m_pAnimation && m_pAnimation->HasSpineAnimation()) {
        out = m_pAnimation->GetSpineBounds();
        return;
    }
    out = m_pPicture ? m_pPicture->GetVisibleRect() : wxRect();
}

void TGCharacter::Update()
{
    m_sceneCounter = 0;
    const TZorObjRef outfit = GetLink(XmlId::CharacterCurrentOutfit);
    // With an unchanged outfit the tables still fit, so only the index and the links to running
    // animations are renewed. A different outfit goes through SetOutfit, which rebuilds the tables
    // and picks the index itself.
    if (m_outfit == outfit) {
        m_directionIndex = GetDirectionIndex(GetInt(XmlId::CharacterDirection), 0);
        AttachRunningAnimations(this);
    } else {
        SetOutfit(outfit);
    }
    SetCommentSet(GetLink(XmlId::CharacterCurrentCommentSet));
    m_bActive = GetBool(XmlId::CharacterActive);
    // The position has to be in place before the area check further down, which looks up the areas
    // under it.
    PlaceAt(GetPoint(XmlId::CharacterPosition));
    LoadWaySystem(GetLink(XmlId::CharacterScene));
    m_way.BuildScaling();
    m_followReach = GetInt(XmlId::CharacterFollowReachDistance);
    m_state = GetInt(XmlId::CharacterState);
    m_walkingSound = GetPath(XmlId::CharacterWalkingSound);
    m_bHasWalkingSound = !m_walkingSound.IsEmpty();
    m_bWalkingSoundPlaying = false;
    // A walk under way resumes in ResumeAfterLoad, with the animations it was walking with.
    if (GetInt(XmlId::CharacterAnimState) == eRandomAnim)
        SetInt(XmlId::CharacterAnimState, eStandingAnim, 1);
    m_visibility = static_cast<float>(GetInt(XmlId::CharacterVisibility)) / 100.0f;
    // The fade starts anew from the visibility just read and goes towards the stored target in the
    // stored time.
    m_fadeWatch.Start();
    SetVisibility(GetInt(XmlId::CharacterDestVisibility), GetInt(XmlId::CharacterTimeToDestVisibility));
    SetInterfaceItems(false);
    // With the list emptied, each area under the character counts as newly entered, and its enter
    // actions are collected.
    m_actionAreas.clear();
    UpdateActionAreas();
    ScheduleRandomAnimation();
}

void TGCharacter::ResumeAfterLoad()
{
    // The animations attached in Update were those of the game before the load, which the
    // rebuilt list has replaced: without its own back the character would neither hide its
    // standing animation when it walks nor know its size for the texts over it.
    AttachRunningAnimations(this);
    if (m_state != kCharacterWalking)
        return;
    // Walking moves the character by the walk animation's frames: the step goes on from the frame
    // the animation was restored at, as if the frame had just been walked.
    if (m_pAnimation) {
        m_lastWalkFrame = std::max(m_pAnimation->GetCurrentFrameIndex(), 0);
        m_lastFramePause = m_pAnimation->GetFramePause();
    }
    // The path is planned again from the saved position; the character keeps the heading it was
    // saved with. When the new path goes on along the leg the walk was on, the heading stays, not
    // the angle from the rounded position; otherwise the first step turns it onto the new leg.
    const int direction = GetInt(XmlId::CharacterDirection);
    WalkTo(GetPoint(XmlId::CharacterDestination), false, false, false);
    // The new plan may end the walk at once, when the character is already there or finds no way,
    // or start a turn animation. Neither case needs a restored heading.
    if (m_state != kCharacterWalking)
        return;
    // With a saved heading of 90, a new angle of 97 is 7 degrees off and counts as the same leg.
    // An angle of 150 is 60 off, so the leg is not continued and the first step may turn the
    // character.
    const bool sameLeg = CircularDistance(GetInt(XmlId::CharacterDirection), direction) <= kResumedLegTolerance;
    SetInt(XmlId::CharacterDirection, direction, 2);
    m_directionIndex = GetDirectionIndex(direction, 0);
    if (sameLeg)
        m_way.ContinueLeg();
    ShowWalkAnimation();
}

// ---------------------------------------------------------------------------------------------
// Comments and items

void TGCharacter::SetCommentSet(const TZorObjRef& commentSet)
{
    // The records are owned by this list through plain pointers, so they are deleted before it is
    // filled again.
    for (CharacterCommentRecord* record : m_comments)
        delete record;
    m_comments.clear();
    // The first record has no command and is the fallback SpeakComment starts from, so it must
    // stay at the front. Entries that name the same command share one record, which collects their
    // texts.
    m_comments.push_back(new CharacterCommentRecord());
    TZorObjList entries;
    commentSet.GetLinks(XmlId::CommentSetEntries, 0, entries);
    for (const TZorObjRef entry : entries) {
        const TZorObjRef command = entry.GetLink(XmlId::CommentSetEntryCommand);
        const TZorObjRef text = entry.GetLink(XmlId::CommentSetEntryText);
        auto found =
            std::find_if(m_comments.begin(), m_comments.end(),
                         [&](const CharacterCommentRecord* record) { return record->command == command; });
        if (found == m_comments.end()) {
            m_comments.push_back(new CharacterCommentRecord{command, TZorObjList()});
            found = m_comments.end() - 1;
        }
        if (!text.IsEmpty())
            (*found)->texts.AddRef(text);
    }
}

void TGCharacter::SpeakComment(const TZorObjRef& command)
{
    if (m_comments.empty())
        return;
    // Starts with the fallback and lets the first match replace it. A record matches when its
    // command is the spoken one, or when it is a button of a group type whose ButtonGroup links to
    // it.
    const CharacterCommentRecord* chosen = m_comments.front();
    for (const CharacterCommentRecord* record : m_comments) {
        bool match = record->command == command;
        if (!match && !record->command.IsEmpty()) {
            const int type = record->command.GetInt(XmlId::ButtonType);
            if (type == kButtonTypeCommandGroup || type == kButtonTypeCommandInGroup)
                match = record->command.HasLinkTo(XmlId::ButtonGroup, command);
        }
        if (match) {
            chosen = record;
            break;
        }
    }
    // A matching record without texts keeps the character silent; the fallback is not tried in its
    // place.
    if (chosen->texts.empty())
        return;
    const TZorObjRef text = chosen->texts[static_cast<size_t>(GameRand()) % chosen->texts.size()];
    if (TGameControl* control = GetGameControl())
        control->StartText(text, this);
}

bool TGCharacter::HandleInterfaceEvent(const TObjectEvent& event)
{
    // A character cannot be handed its own item, and one without interfaces takes no part in this.
    // True is returned only when the event's character was found and passed the item on.
    if (event.character == *this || GetListCount(XmlId::CharacterInterfaces) == 0)
        return false;
    TGameControl* control = GetGameControl();
    TGCharacter* giver = control ? control->FindCharacter(event.character) : nullptr;
    return giver && giver->GiveItem(*this, event.item);
}

bool TGCharacter::GiveItem(const TZorObjRef& receiver, const TZorObjRef& item)
{
    // The result says that receiver and item were both given. It does not say that the giver had
    // the item: the receiver gets it in any case.
    if (receiver.IsEmpty() || item.IsEmpty())
        return false;
    RemoveLink(XmlId::CharacterItems, item.GetId(), true);
    TSCharacter(receiver).AddItem(item, false);
    return true;
}

void TGCharacter::GiveAllItems(const TZorObjRef& receiver)
{
    // A gift to oneself (both links of the action part empty name the current character twice)
    // would empty the list it has just added to.
    if (receiver.IsEmpty() || receiver == *this)
        return;
    // The items are read before the receiver is changed and the own list is emptied, so the gift
    // is the list as it stood at the call.
    TZorObjList items;
    GetLinksSorted(XmlId::CharacterItems, items);
    TSCharacter(receiver).AddItems(items);
    SetLinks(XmlId::CharacterItems, TZorObjList(), true);
}

// ---------------------------------------------------------------------------------------------
// Walking and following

void TGCharacter::LoadWaySystem(const TZorObjRef& scene)
{
    const TZorObjRef waySystem = scene.GetLink(XmlId::SceneCurrentWaySystem);
    // The result decides how WalkTo plans: without a border, each destination is first moved onto
    // a way point.
    m_bWayHasBorder = m_way.Triangulate(waySystem);
}

TSPoint TGCharacter::GetNearestWayPoint(const wxPoint& point) const
{
    const TWaySystemSource* source = m_way.GetSource();
    const TWayPointHandle handle = m_way.FindNearestWayPoint(point);
    // A handle means something only to the source that made it, so it is turned into a row only
    // when the source consists of rows. The cast also gives null for a missing source, and the
    // result is then an empty way point.
    const TWaySystemRows* rows = dynamic_cast<const TWaySystemRows*>(source);
    if (!rows || handle == kNoWayPoint)
        return TSPoint();
    return TSPoint(rows->GetRow(handle));
}

// Begins the walk proper, either directly from WalkTo or from RemoveAnimation once a turn
// animation has gone. The state has to be set before the last two calls, as StartWalkingSound does
// nothing for a character that is not walking. The watch restarts so that the first step does not
// cover the time spent standing.
void TGCharacter::StartWalkingState()
{
    m_stepWatch.Start();
    m_bBadStepReported = false;
    m_state = kCharacterWalking;
    SetInt(XmlId::CharacterState, kCharacterWalking, 2);
    ShowWalkAnimation();
    StartWalkingSound();
}

// Plans a walk in one of three ways: a direct walk on request, a straight line when no border lies
// between, or a path over way points. It ends in walking, in turning before walking, or, when no
// way is found or none is needed, in standing. Unless keepDestinationObject is set, the object the
// character was heading for is forgotten.
void TGCharacter::WalkTo(const wxPoint& destination, bool keepDestinationObject, bool noPathSearch,
                         bool direct)
{
    wxPoint dest = destination;
    if (!keepDestinationObject)
        ClearLink(XmlId::CharacterDestinationObject, false);
    if (!m_bWayHasBorder) {
        // Without a border the walk ends on the way point nearest to the destination.
        dest = m_way.GetWayPointPosition(m_way.FindNearestWayPoint(dest));
        SetPoint(XmlId::CharacterDestination, dest, 2);
    }
    const wxPoint position = GetPosition();
    if (position == dest) {
        StopWalking(true);
        return;
    }
    // Kept to tell below whether a character that is already walking needs another walk animation.
    const int previousIndex = m_directionIndex;
    if (direct) {
        if (m_way.RequestDirectWalk(position, dest)) {
            SetPoint(XmlId::CharacterDestination, m_way.GetFinalTarget(), 2);
            TurnTo(m_way.GetDirectionTo(position));
        } else {
            // The direct walk was refused: the character only turns towards the point, and its
            // destination goes back to where it stands.
            const int angle = GetVectorAngle(static_cast<float>(int64_t{dest.x} - position.x),
                                             static_cast<float>(int64_t{dest.y} - position.y));
            m_directionIndex = GetDirectionIndex(angle, 0);
            SetInt(XmlId::CharacterDirection, angle, 2);
            SetPoint(XmlId::CharacterDestination, position, 2);
            StopWalking(true);
            return;
        }
    } else if (!m_way.CrossesBorder(position, dest)) {
        // Nothing lies between the two points, so the route is a single leg and needs no way
        // points.
        m_way.SetDirectRoute(dest);
        const int angle = m_way.GetDirectionTo(position);
        m_directionIndex = GetDirectionIndex(angle, 0);
        TurnTo(angle);
    } else {
        const TWayPointHandle goal = m_way.FindNearestWayPoint(dest);
        if (goal == kNoWayPoint || noPathSearch || !m_way.RequestPath(goal, position, dest)) {
            // The goal is remembered for GetLastUnreachableDestination, and the stored destination
            // becomes the present position, so that the row does not name a place the character is
            // not walking to.
            SetLastUnreachableDestination(dest);
            SetPoint(XmlId::CharacterDestination, position, 2);
            StopWalking(true);
            return;
        }
        // The path may end elsewhere than the requested point, so the row gets the end that was
        // really planned.
        SetPoint(XmlId::CharacterDestination, m_way.GetFinalTarget(), 2);
        const int angle = m_way.GetDirectionTo(position);
        m_directionIndex = GetDirectionIndex(angle, 0);
        TurnTo(angle);
    }
    if (m_state == kCharacterTurning) {
        // TurnTo found a turn animation. The walk waits: RemoveAnimation reads m_stateAfterTurn
        // when that animation goes and starts walking then.
        m_stateAfterTurn = kCharacterWalking;
    } else if (m_state == kCharacterWalking) {
        // The walk animation under way goes on when the new heading uses the same index, so a new
        // destination does not restart its frames.
        if (m_directionIndex != previousIndex)
            ShowWalkAnimation();
    } else {
        StartWalkingState();
    }
}

void TGCharacter::WalkStep()
{
    if (m_state != kCharacterWalking)
        return;
    // At most half a second counts, so that a character does not leap ahead after a long frame or
    // a pause.
    float t = static_cast<float>(std::min(m_stepWatch.Time(), 500));
    // The outfit's speed is the default. A walk animation with an entry for the frame in question
    // replaces it below.
    float speed = static_cast<float>(m_outfit.GetInt(XmlId::OutfitCharacterSpeed));
    // Only a walk animation paces the walk: a character whose outfit has none for its direction
    // walks on showing its standing (or another) animation, whose frames say nothing of its
    // steps, and a 3D model's never change index, so the walk would stop after its first step.
    // Such a character moves by the elapsed time, as a sliding one does.
    if (m_pAnimation && GetInt(XmlId::CharacterAnimState) == eWalkAnim) {
        std::vector<float> steps;
        m_pAnimation->GetDataObject().GetFloats(XmlId::AnimationWalkSteps, steps);
        const int f = m_pAnimation->GetCurrentFrameIndex();
        // A walk animation that cannot change frame slides as well: moving only when the frame
        // changes, the character would never arrive.
        if (m_outfit.GetBool(XmlId::OutfitSlideWalkAnimation) || !m_pAnimation->CanChangeFrame()) {
            if (IsIndexIn(f, steps.size()))
                speed = steps[static_cast<size_t>(f)];
        } else {
            // Without sliding the character moves only when the animation changed frame.
            if (f == m_lastWalkFrame)
                return;
            // The step belongs to the frame that has just ended, not to the one now showing. When
            // frame 3 gives way to frame 4, the speed comes from entry 3 and the time from the
            // pause noted for frame 3.
            if (IsIndexIn(m_lastWalkFrame, steps.size()))
                speed = steps[static_cast<size_t>(m_lastWalkFrame)];
            if (m_pAnimation->HasModelAnimation()) {
                const int rate = m_pAnimation->GetDataObject().GetInt(XmlId::AnimationModelAnimSpeed);
                // An unset or broken rate keeps the elapsed step time.
                if (rate > 0)
                    t = 1000.0f / static_cast<float>(rate);
            } else {
                t = static_cast<float>(m_lastFramePause);
                m_lastFramePause = m_pAnimation->GetFramePause();
            }
            m_lastWalkFrame = f;
        }
    }
    const float size = GetFloat(XmlId::CharacterSize);
    // Size is in percent, speed in pixels per second at full size and time in milliseconds: size
    // 50, speed 200 and 100 ms give 0.5 * 200 / 1000 * 100 = 10 pixels.
    double distance = static_cast<double>(size) / 100.0 * speed / 1000.0 * t;
    // A size scaled to zero or below, or a negative or NaN speed, would never bring the walk to
    // its end: the character moves by the smallest step instead, said once per walk. A zero step
    // from a zero time or a zero walk-step entry is ordinary.
    if (!(size > 0.0f) || !(distance >= 0.0)) {
        distance = t > 0.0f ? static_cast<double>(kSmallestWalkStep) : 0.0;
        if (!m_bBadStepReported) {
            m_bBadStepReported = true;
            LogAt(eLogWarning,
                  u"Character '%s' (id: %d) has no usable walking step (size %f, speed %f): it walks by the "
                  u"smallest step",
                  GetName(), GetId().GetNumber(), static_cast<double>(size), static_cast<double>(speed));
        }
    }
    // Restarted only once a step is made. A call that returned above because the frame had not
    // changed leaves the watch running, so that no time is lost.
    m_stepWatch.Start();
    int angle = -1;
    const bool arrived = m_way.Step(m_exactX, m_exactY, angle, static_cast<float>(distance));
    // The fraction stays in the exact pair. Stepping from the cut-off values would lose up to a
    // pixel each time, and a slow character might never move.
    m_x = TruncateToInt(m_exactX);
    m_y = TruncateToInt(m_exactY);
    // Mode 2 is essential: a notified position counts as a placement, and the field handler would
    // stop the walk at every step.
    SetPoint(XmlId::CharacterPosition, GetPosition(), 2);
    if (arrived) {
        // Both links are read before StopWalking, which clears them; the branches below go on with
        // these copies.
        const TZorObjRef object = GetLink(XmlId::CharacterDestinationObject);
        const TZorObjRef actionCharacter = GetLink(XmlId::CharacterActionCharacter);
        TGameControl* control = GetGameControl();
        if (!object.IsEmpty()) {
            // A direction of -1 means that the object asks for none, and the character keeps the
            // heading it arrived with.
            const int direction = object.GetInt(XmlId::ObjectDirection);
            if (direction != -1)
                SetInt(XmlId::CharacterDirection, direction, 1);
            StopWalking(true);
            // Only the current character acts on the object it has reached, and only in the scene
            // on show. Others simply stop there.
            if (control && control->GetCurrentCharacterRow() == *this && IsInCurrentScene())
                control->GetActionText().ExecuteDestinationInteraction(object);
            ClearLink(XmlId::CharacterDestinationObject, true);
        } else if (!actionCharacter.IsEmpty() &&
                   actionCharacter.GetPoint(XmlId::CharacterActionDestPosition) != kNoPoint) {
            TGCharacter* target = control ? control->FindCharacter(actionCharacter) : nullptr;
            // The target compares its own action position with this character's stored position.
            // That test works because the new position was written to the row above.
            if (target && target->IsNearCharacter(*this, false))
                control->GetActionText().ExecuteDestinationInteraction(*target);
            StopWalking(true);
        } else {
            StopWalking(true);
        }
    } else if (angle != -1) {
        // A corner of the path was passed. The direction is written first because
        // ShowWalkAnimation reads it from the row to choose the animation.
        SetInt(XmlId::CharacterDirection, angle, 2);
        ShowWalkAnimation();
    }
    // Size and action areas both depend on the position and so are renewed after each step.
    UpdateSize();
    UpdateActionAreas();
}

// Ends a walk and leaves row and object in agreement: standing, destination equal to position,
// links to target object and action character cleared. With showIdle false the caller has to see
// to the animation. It may be called for a character that is not walking.
void TGCharacter::StopWalking(bool showIdle)
{
    // The state is changed first because StopCharacterAnimation picks the follow-up animation by
    // it; while it still read walking, the walk animation would start again.
    m_state = kCharacterStanding;
    SetInt(XmlId::CharacterState, kCharacterStanding, 2);
    SetPoint(XmlId::CharacterDestination, GetPoint(XmlId::CharacterPosition), 2);
    ClearLink(XmlId::CharacterDestinationObject, false);
    if (GetInt(XmlId::CharacterAnimState) == eWalkAnim || HasSpineAnimation())
        StopCharacterAnimation(eWalkAnim, true);
    m_bDirectControl = false;
    StopWalkingSound();
    ClearLink(XmlId::CharacterActionCharacter, false);
    if (showIdle) {
        TGameControl* control = GetGameControl();
        // Someone whose text is still running goes on talking instead of falling into the standing
        // pose.
        if (control && control->IsObjectSpeaking(*this))
            ShowTalkAnimation();
        else
            ShowStandingAnimation();
    }
}

void TGCharacter::FinishWalkAtOnce()
{
    if (m_state == kCharacterWalking) {
        // Jumps to the end of the planned route, which may differ from the point first asked for.
        PlaceAt(m_way.GetFinalTarget());
        SetPoint(XmlId::CharacterPosition, GetPosition(), 2);
    }
    // Read and cleared before StopWalking, which would drop the link without notification. The
    // direction is applied as on a normal arrival, but no interaction with the object is run.
    const TZorObjRef object = GetLink(XmlId::CharacterDestinationObject);
    if (!object.IsEmpty()) {
        const int direction = object.GetInt(XmlId::ObjectDirection);
        if (direction != -1)
            SetInt(XmlId::CharacterDirection, direction, 1);
        ClearLink(XmlId::CharacterDestinationObject, true);
    }
    UpdateSize();
    StopWalking(true);
}

void TGCharacter::SnapToWalkable()
{
    const wxPoint point = m_way.GetNearestWalkablePoint(GetPosition());
    m_x = point.x;
    m_y = point.y;
}

void TGCharacter::SetToScene(const TZorObjRef& scene, const wxPoint& point, int direction)
{
    // The scene link is changed without notification, because the field handler answers a notified
    // one by starting a scene change of its own.
    ClearLink(XmlId::CharacterScene, false);
    if (!scene.IsEmpty())
        AddLink(XmlId::CharacterScene, scene, false);
    PlaceAt(point);
    SetPoint(XmlId::CharacterPosition, point, 2);
    if (direction != -1) {
        m_directionIndex = GetDirectionIndex(direction, 0);
        SetInt(XmlId::CharacterDirection, direction, 2);
    }
    StopWalking(false);
    SetInt(XmlId::CharacterState, m_state, 2);
    // Stopping a standing animation brings no idle one back, yet a character just placed in a
    // scene must show one: it is drawn only through its animation.
    const bool wasStanding = GetInt(XmlId::CharacterAnimState) == eStandingAnim;
    StopCharacterAnimation(0, true);
    if (wasStanding)
        ShowStandingAnimation();
    LoadWaySystem(scene);
    // The areas of the scene just left are dropped without their leave actions. Those under the
    // new position count as entered, including one the character was in before.
    m_actionAreas.clear();
    for (const TZorObjRef& area : GetAreasAtPosition()) {
        m_actionAreas.push_back(area);
        CollectAreaActions(area, kExecutionTypeCharacterEntersArea);
    }
}

void TGCharacter::SetWaySystem(const TZorObjRef& waySystem, bool rebuildScaling)
{
    m_bWayHasBorder = m_way.Triangulate(waySystem);
    // The new way system can bring other scale values, so the size is taken anew at the present
    // position.
    if (rebuildScaling) {
        RebuildScaling(0);
        UpdateSize();
    }
    // The route under way was planned on the old way system. It is given up, as is a turn that was
    // to lead into a walk.
    if (m_state != kCharacterUnloading && m_state != kCharacterStanding)
        StopWalking(true);
}

void TGCharacter::RebuildScaling(int ignored)
{
    (void)ignored;
    m_way.BuildScaling();
    UpdateSize();
}

void TGCharacter::EnterScene(int backgroundHeight)
{
    StartWalkingSound();
    ScheduleRandomAnimation();
    RebuildScaling(backgroundHeight);
}

// The size is a percentage: the way system's scale at the present position times the character's
// own factor, so 80 with a factor of 150 gives 120. With scaling switched off it is 100. Step
// length, sound volume and reach all read this field, so it has to follow each change of position.
void TGCharacter::UpdateSize()
{
    if (!GetBool(XmlId::CharacterScale)) {
        SetFloat(XmlId::CharacterSize, 100.0f, 2);
        return;
    }
    float size = m_way.GetScaleAt(GetPosition());
    const int factor = GetInt(XmlId::CharacterScaleFactor);
    if (factor != 100)
        size = static_cast<float>(factor) * size / 100.0f;
    SetFloat(XmlId::CharacterSize, size, 2);
}

std::vector<TZorObjRef> TGCharacter::GetAreasAtPosition() const
{
    std::vector<TZorObjRef> found;
    const TSceneActionAreaList* areas = GetSceneActionAreas(GetLink(XmlId::CharacterScene));
    if (!areas)
        return found;
    const wxPoint position = GetPosition();
    // An area counts only when it applies to this character and contains its position, and the
    // result keeps the order of the scene's list.
    for (const auto& area : *areas)
        if (area->AppliesTo(*this) && area->Contains(position))
            found.push_back(area->GetArea());
    return found;
}

void TGCharacter::CollectAreaActions(const TZorObjRef& area, int executionType) const
{
    TZorObjList actions;
    area.GetLinks(XmlId::ActionAreaActions, 0, actions);
    for (const TZorObjRef areaAction : actions) {
        // An action is collected only when it names this character and its execution type is the
        // one asked for, so the same list serves entering and leaving.
        if (!AreaActionNamesCharacter(areaAction, *this))
            continue;
        const TZorObjRef action = areaAction.GetLink(XmlId::AreaActionAction);
        if (!action.IsEmpty() && action.GetInt(XmlId::ActionExecutionType) == executionType)
            AddAction(action);
    }
}

// Compares the areas the character was in with those it is in now. Going from A and B to B and C,
// it collects the leave actions of A, then the enter actions of C, and nothing for B. An area thus
// acts once per visit and not at each step.
void TGCharacter::UpdateActionAreas()
{
    if (GetLink(XmlId::CharacterScene).GetListCount(XmlId::SceneActionAreas) == 0)
        return;
    const std::vector<TZorObjRef> current = GetAreasAtPosition();
    for (auto it = m_actionAreas.begin(); it != m_actionAreas.end();) {
        if (std::find(current.begin(), current.end(), *it) == current.end()) {
            // Copied before the erase, which destroys the list's own entry while the area is still
            // needed for its leave actions.
            const TZorObjRef area = *it;
            it = m_actionAreas.erase(it);
            CollectAreaActions(area, kExecutionTypeCharacterLeavesArea);
        } else {
            ++it;
        }
    }
    for (const TZorObjRef& area : current) {
        if (std::find(m_actionAreas.begin(), m_actionAreas.end(), area) != m_actionAreas.end())
            continue;
        m_actionAreas.push_back(area);
        CollectAreaActions(area, kExecutionTypeCharacterEntersArea);
    }
}

void TGCharacter::UpdateFollow()
{
    TGameControl* control = GetGameControl();
    const TZorObjRef actionCharacter = GetLink(XmlId::CharacterActionCharacter);
    // Handles a target without an action position of its own: being near it is enough. A target
    // that has such a position is dealt with in WalkStep on arrival.
    if (!actionCharacter.IsEmpty() &&
        actionCharacter.GetPoint(XmlId::CharacterActionDestPosition) == kNoPoint) {
        TGCharacter* target = control ? control->FindCharacter(actionCharacter) : nullptr;
        if (target && target->IsNearCharacter(*this, false)) {
            control->GetActionText().ExecuteDestinationInteraction(*target);
            StopWalking(true);
        }
    }
    const TZorObjRef followed = GetLink(XmlId::CharacterFollowCharacter);
    // A character that a script or game file made its own leader follows nobody: always within
    // its own reach, it would be stopped at each step of its walks.
    if (followed.IsEmpty() || followed == *this ||
        !(followed.GetLink(XmlId::CharacterScene) == GetLink(XmlId::CharacterScene)))
        return;
    if (IsNearCharacter(followed, true)) {
        // Only a follower on its way is stopped: stopping one that stands would show its
        // standing animation anew every frame, and its random animations would never start.
        if (m_state == kCharacterWalking || m_state == kCharacterTurning)
            StopWalking(true);
        const TZorObjRef action = GetLink(XmlId::CharacterFollowAction);
        if (!action.IsEmpty())
            AddAction(action);
        // Restarted while in reach, so that a full second passes after the followed one has moved
        // away before the follower sets out.
        m_followWatch.Start();
    } else if (m_followWatch.Time() >= 1000) {
        // The notified write runs WalkTo through the field handler. The watch limits this to once
        // a second, which keeps a moving leader from causing a new path search at each call.
        SetPoint(XmlId::CharacterDestination, followed.GetPoint(XmlId::CharacterPosition), 1);
        m_followWatch.Start();
    }
}

// Measures the distance as the sum of both axis differences, so 30 across and 40 down count as 70.
// The limit is the follow reach or a width taken from the picture, unless an action position is
// set, which replaces the distance test by an exact match.
bool TGCharacter::IsNearCharacter(const TZorObjRef& other, bool useFollowReach) const
{
    if (!(other.GetLink(XmlId::CharacterScene) == GetLink(XmlId::CharacterScene)))
        return false;
    const wxPoint there = other.GetPoint(XmlId::CharacterPosition);
    // In 64 bits: positions may lie anywhere in the int range.
    const int64_t d = std::abs(int64_t{there.x} - m_x) + std::abs(int64_t{there.y} - m_y);
    int limit = 50;
    if (useFollowReach) {
        // The reach shrinks with the characters: a reach of 80 stays 80 when both sizes are 100
        // and becomes 40 when both are 50.
        limit = TruncateToInt((GetFloat(XmlId::CharacterSize) + other.GetFloat(XmlId::CharacterSize)) *
                              static_cast<float>(m_followReach) / 200.0f);
    } else {
        // Someone with an action position is reached only by standing exactly on it, however close
        // the other may be.
        const wxPoint destination = GetPoint(XmlId::CharacterActionDestPosition);
        if (destination != kNoPoint)
            return destination == there;
        TPictureIO* picture = m_pPicture;
        if (!picture && m_pAnimation && m_pAnimation->IsFrameIndexValid())
            picture = m_pAnimation->GetCurrentPicture();
        // One and a half widths of the drawn picture: 90 for a picture 60 wide. Without a picture
        // the limit stays at 50.
        if (picture)
            limit = TruncateToInt(1.5f * picture->GetScaledWidth());
    }
    return d <= limit;
}

void TGCharacter::SendToCharacter(TGCharacter* target, int kind)
{
    if (!target)
        return;
    // This clear notifies, and the field handler then calls StopWalking, which drops the action
    // character. It therefore has to come before the new link is added.
    ClearLink(XmlId::CharacterFollowCharacter, true);
    ClearLink(XmlId::CharacterActionCharacter, false);
    AddLink(XmlId::CharacterActionCharacter, *target, false);
    if (target->GetLink(XmlId::CharacterScene) == GetLink(XmlId::CharacterScene)) {
        wxPoint destination = target->GetPoint(XmlId::CharacterActionDestPosition);
        if (destination == kNoPoint)
            destination = target->GetPosition();
        // The notified write starts the walk through the field handler. A target with an action
        // position is approached there, any other at the spot where it stands now.
        SetPoint(XmlId::CharacterDestination, destination, 1);
        if (TGameControl* control = GetGameControl())
            control->GetActionText().RecordDestinationInteraction(kind);
    }
    m_followWatch.Start();
}

void TGCharacter::StartWalkingSound()
{
    // The flag keeps a looping sound from being started twice, so this may be called at any time,
    // such as on entering a scene.
    if (m_state != kCharacterWalking || !m_bHasWalkingSound || m_bWalkingSoundPlaying)
        return;
    TGameControl* control = GetGameControl();
    TSoundInterface* sound = GetSoundInterface();
    if (!control || !sound || !IsInCurrentScene())
        return;
    const int width = control->GetResolutionWidth();
    int balance = 0;
    // Clamping puts a character beyond the edge at the edge, so the balance stays between -100 and
    // 100. On a width of 800, a character 200 pixels from the left gets 200 / 800 * 200 - 100 =
    // -50.
    if (width > 0) {
        // The difference in 64 bits: a character may stand anywhere in the int range.
        const int x = static_cast<int>(std::clamp<int64_t>(int64_t{m_x} - control->GetScrollPosition().x, 0, width));
        balance = TruncateToInt(static_cast<double>(x) / width * 200.0 - 100.0);
    }
    // The volume follows the drawn size, so a character made small by distance walks more quietly,
    // and one above 100 percent is no louder than full volume.
    const int volume = TruncateToInt(std::clamp(GetFloat(XmlId::CharacterSize), 0.0f, 100.0f));
    sound->PlaySound(m_walkingSound, volume, balance, true, 3, true, 0);
    m_bWalkingSoundPlaying = true;
}

void TGCharacter::StopWalkingSound()
{
    if (!m_bWalkingSoundPlaying)
        return;
    if (TSoundInterface* sound = GetSoundInterface())
        sound->StopSound(m_walkingSound);
    m_bWalkingSoundPlaying = false;
}

void TGCharacter::SetWalkingSound(const wxString& path)
{
    // The old sound is stopped through its path, so this has to happen before the path is
    // replaced. The new one starts only if the character is walking.
    StopWalkingSound();
    m_walkingSound = path;
    m_bHasWalkingSound = !path.IsEmpty();
    StartWalkingSound();
}

bool TGCharacter::IsCharacterAtObject(const TZorObjRef& character)
{
    return IsNearCharacter(character, false);
}

void TGCharacter::SendCharacterHere(TManagedObject* character, int kind)
{
    if (auto* walker = dynamic_cast<TGCharacter*>(character))
        walker->SendToCharacter(this, kind);
}

// ---------------------------------------------------------------------------------------------
// Directions and animation choice

const std::vector<int>& TGCharacter::DirectionTable(int kind) const
{
    // Only talking and standing have tables of their own here; every other kind, random and turn
    // animations included, is looked up among the walk directions.
    if (kind == eTalkAnim)
        return m_talkDirections;
    if (kind == eStandingAnim)
        return m_standingDirections;
    return m_walkDirections;
}

// Finds the table index of the animation whose direction is closest to the angle. A script hook
// may decide instead; when it is not set, fails or answers -1, the table does. The result is -1
// for an empty table, and a hook's answer may lie outside the table, so callers have to check it
// before use.
int TGCharacter::GetDirectionIndex(int angle, int kind)
{
    if (kind == 0)
        kind = GetInt(XmlId::CharacterAnimState);
    const wxString& hook = DirectionHookName();
    if (!hook.IsEmpty()) {
        SetCurrentHookName("CharacterDirectionHook");
        int result = -1;
        bool called = false;
        {
            const TDirectionHookScope scope;
            called =
                CallLuaHookForResult(hook.ToUTF8().c_str(), *this, {kind, angle}, eLuaHookIntResult, result);
        }
        SetCurrentHookName(nullptr);
        // Stored as given: the callers check it against their tables.
        if (called && result != -1)
            return result;
    }
    const std::vector<int>& table = DirectionTable(kind);
    const int n = static_cast<int>(table.size());
    if (n == 0)
        return -1;
    // Picks among several animations that share a direction. A negative value counts as 0.
    const int a = std::max(GetInt(XmlId::CharacterAnimIndex), 0);
    int i = 0;
    // Finds the first direction above the angle, which relies on the table being in rising order.
    // With 0, 90, 180, 270 and an angle of 100, i becomes 2, and 180 is compared with its lower
    // neighbour 90.
    while (i < n && table[static_cast<size_t>(i)] <= angle)
        ++i;
    // In 64 bits: the angle and the table's directions are authors' numbers and may be anything.
    auto at = [&](int k) { return int64_t{table[static_cast<size_t>(k)]}; };
    bool upper; // the run starting at position `start` (else the run ending at `end`)
    int start = 0;
    int end = n - 1;
    if (i < n && i > 0) {
        upper = at(i) - angle < angle - at(i - 1);
        start = i;
        end = i - 1;
    } else if (i == 0) {
        // The angle lies below the first direction, so its lower neighbour is the last one, a turn
        // back. With 45 first, 315 last and an angle of 10, 35 up is less than 55 down, and the
        // first wins.
        upper = at(0) - angle < angle - at(n - 1) + 360;
        start = 0;
        end = n - 1;
    } else {
        // Above the last direction the circle closes at the first. With 0, 90, 180, 270 and an
        // angle of 350, the last is 80 away and the first only 10, so index 0 is taken.
        upper = !(angle - at(n - 1) < at(0) + 360 - angle);
        start = 0;
        end = n - 1;
    }
    int first;
    int length;
    if (upper) {
        first = start;
        int last = start;
        while (last + 1 < n && at(last + 1) == at(start))
            ++last;
        length = last - first + 1;
    } else {
        first = end;
        while (first > 0 && at(first - 1) == at(end))
            --first;
        length = end - first + 1;
    }
    // With directions 0, 90, 90, 180 and an angle of 90, the run covers indexes 1 and 2. An
    // animation index of 1 gives 2, and one too large for the run falls back to its first entry,
    // 1.
    return a < length ? first + a : first;
}

void TGCharacter::SetDirection(int angle)
{
    const int index = GetDirectionIndex(angle, 0);
    // An angle that leads to the same table entry changes nothing on screen, so the running
    // animation is not restarted.
    if (index == m_directionIndex)
        return;
    m_directionIndex = index;
    switch (GetInt(XmlId::CharacterAnimState)) {
    case eRandomAnim:
        StopCharacterAnimation(eRandomAnim, true);
        break;
    case eWalkAnim:
        // A direction set from outside ends the walk, because the route sets the heading itself
        // while the character is on its way.
        StopWalking(true);
        break;
    case eTalkAnim:
        StopCharacterAnimation(eTalkAnim, false);
        // The old animation has to be stopped first: ShowTalkAnimation returns at once while the
        // state still says talking.
        ShowTalkAnimation();
        break;
    case eStandingAnim:
        StopCharacterAnimation(eStandingAnim, false);
        ShowStandingAnimation();
        break;
    default:
        break;
    }
}

// Writes the new direction and looks for a turn animation that leads from the old one to it. Start
// and end must each lie less than 30 degrees off: for a turn from 0 to 90, an animation from 10 to
// 80 fits and one starting at 30 does not. When none fits, the state stays as it is and the caller
// goes on without a turn.
void TGCharacter::TurnTo(int angle)
{
    const int old = GetInt(XmlId::CharacterDirection);
    SetInt(XmlId::CharacterDirection, angle, 2);
    for (size_t k = 0; k < m_turn.size() && k < m_turnStart.size() && k < m_turnEnd.size(); ++k) {
        if (CircularDistance(m_turnStart[k], old) >= 30 || CircularDistance(m_turnEnd[k], angle) >= 30)
            continue;
        const TZorObjRef turn = m_turn[k];
        m_state = kCharacterTurning;
        TSAnimationRef(turn).SetMirrored(false);
        turn.SetInt(XmlId::AnimationReplay, 0, 1);
        ShowCharacterAnimation(turn, eTurnAnim, false);
        return;
    }
}

void TGCharacter::TurnCharacterTowards(const TZorObjRef& character)
{
    if (character == *this)
        return;
    // The difference in 64 bits: a script may have placed either character anywhere.
    const wxPoint there = character.GetPoint(XmlId::CharacterPosition);
    // The other character is the one that turns: the vector runs from its position to this one.
    // The write notifies, so its own field handler changes its animation.
    character.SetInt(XmlId::CharacterDirection,
                     GetVectorAngle(static_cast<float>(int64_t{m_x} - there.x),
                                    static_cast<float>(int64_t{m_y} - there.y)),
                     1);
}

void TGCharacter::TurnToObjectDirection(const TZorObjRef& object)
{
    const int direction = object.GetInt(XmlId::ObjectDirection);
    if (direction != -1)
        SetInt(XmlId::CharacterDirection, direction, 1);
}

int TGCharacter::GetStandingDirection() const
{
    return IsIndexIn(m_directionIndex, m_standingDirections.size())
               ? m_standingDirections[static_cast<size_t>(m_directionIndex)]
               : -1;
}

// Exchanges all animation tables for those of the new outfit. The order matters: the old
// animations are stopped and unloaded while the lists still name them, then the tables are emptied
// and filled, and only then is a direction index looked up, since an index into the old tables
// says nothing about the new ones.
void TGCharacter::SetOutfit(const TZorObjRef& outfit)
{
    if (outfit == m_outfit)
        return;
    StopCharacterAnimation(0, false);
    if (m_bUnloadOnOutfitChange)
        UnloadAnimations();
    m_outfit = outfit;
    ClearAnimationTables();
    auto fill = [&](int field, TZorObjList& list, std::vector<int>* directions) {
        TZorObjList animations;
        outfit.GetLinksSorted(field, animations);
        for (const TZorObjRef animation : animations) {
            // List and directions grow together, so that an index found in the directions can be
            // used in the list.
            directions->push_back(animation.GetInt(XmlId::AnimationDirection));
            animation.SetBool(XmlId::AnimationMove, true, 1);
            animation.SetInt(XmlId::AnimationNumberOfLoops, 0, 1);
            list.AddRef(animation);
        }
    };
    fill(XmlId::OutfitTalkAnimations, m_talk, &m_talkDirections);
    fill(XmlId::OutfitStandingAnimations, m_standing, &m_standingDirections);
    fill(XmlId::OutfitWalkAnimations, m_walk, &m_walkDirections);
    TZorObjList turns;
    outfit.GetLinksSorted(XmlId::OutfitTurnAnimations, turns);
    for (const TZorObjRef animation : turns) {
        // A turn has to end by itself: it runs for one loop, and its removal is what lets
        // RemoveAnimation go on to the walk.
        animation.SetInt(XmlId::AnimationNumberOfLoops, 1, 1);
        m_turnStart.push_back(animation.GetInt(XmlId::AnimationDirection));
        m_turnEnd.push_back(animation.GetInt(XmlId::AnimationEndDirection));
        m_turn.AddRef(animation);
    }
    OutfitApplied();
    const bool inScene = IsInCurrentScene();
    // Animations are loaded ahead only for a character in the scene on show.
    if (inScene)
        PreloadAnimations();
    m_directionIndex = GetDirectionIndex(GetInt(XmlId::CharacterDirection), 0);
    if (inScene)
        ShowIdleAnimation();
}

void TGCharacter::ClearAnimationTables()
{
    StopCharacterAnimation(0, false);
    m_walk.Clear();
    m_talk.Clear();
    m_standing.Clear();
    m_turn.Clear();
    m_walkDirections.clear();
    m_talkDirections.clear();
    m_standingDirections.clear();
    m_turnStart.clear();
    m_turnEnd.clear();
    m_pPicture = nullptr;
}

void TGCharacter::PreloadAnimations()
{
    for (const TZorObjList* list : {&m_walk, &m_talk, &m_standing})
        for (const TZorObjRef animation : *list)
            PreloadAnimation(animation);
}

void TGCharacter::UnloadAnimations()
{
    // State 0 keeps the removal callbacks from showing idle animations meanwhile.
    const int state = m_state;
    m_state = kCharacterUnloading;
    for (const TZorObjList* list : {&m_walk, &m_talk, &m_standing})
        for (const TZorObjRef animation : *list)
            UnloadAnimation(animation);
    m_state = state;
}

void TGCharacter::HideAnimationSafely(TGAnimation* animation)
{
    if (animation)
        HideForThisOwner(animation);
}

// Shows an animation either in place of the running one or, for Spine, as a layer beside it.
// Outside the current scene only kind eCharacterAnim is shown. The result is null when nothing was
// shown, and after a replacement the character then has no main animation.
TGAnimation* TGCharacter::ShowCharacterAnimation(const TZorObjRef& animation, int kind, bool opposite)
{
    if (!IsInCurrentScene() && kind != eCharacterAnim)
        return nullptr;
    bool layer = false;
    if (m_pAnimation && m_pAnimation->HasSpineAnimation()) {
        // Layers are used for talking while walking, walking while talking, talking over a
        // character animation, and a character animation over anything but standing. Every other
        // pair replaces the running animation.
        const int current = m_kinds[0];
        if ((current == eWalkAnim && kind == eTalkAnim) || (current == eTalkAnim && kind == eWalkAnim))
            layer = true;
        else if (current == eCharacterAnim && kind == eTalkAnim) {
            layer = true;
            SetInt(XmlId::CharacterAnimState, eTalkAnim, 2);
        } else if (current != eStandingAnim && kind == eCharacterAnim)
            layer = true;
    }
    if (!layer) {
        if (GetInt(XmlId::CharacterAnimState) != eNoAnim)
            StopCharacterAnimation(0, false);
        HideCurrentAnimation();
    }
    animation.SetPoint(XmlId::AnimationPosition, GetPosition(), 1);
    TGAnimation* shown = ShowAnimation(animation, this, opposite, GetFloat(XmlId::CharacterSize));
    RefreshAnimationPicture();
    if (m_state != kCharacterStanding && m_state != kCharacterWalking && m_state != kCharacterTurning)
        StopWalking(false);
    if (!layer) {
        if (shown) {
            // Written only after the animation is really shown. Otherwise the state stays at no
            // animation, as left by the stop above.
            SetInt(XmlId::CharacterAnimState, kind, 2);
            m_kinds[0] = kind;
        }
        m_pAnimation = shown;
    } else if (shown) {
        // Nothing shown leaves the layers as they are: no kind without its animation.
        // Each layer keeps its kind beside it, so that stopping a kind ends that layer.
        m_kinds.resize(m_attached.size() + 1);
        m_attached.push_back(shown);
        m_kinds.push_back(kind);
    }
    return shown;
}

// Ends the animation of the given kind, or all of them for kind 0, and on request shows what fits
// the state. The kind is looked at only for Spine animations, which can be layered; any other
// animation is hidden whatever kind was passed, so callers test CharacterAnimState first.
void TGCharacter::StopCharacterAnimation(int kind, bool showIdle)
{
    m_randomWatch.Start();
    if (m_pAnimation && m_pAnimation->HasSpineAnimation()) {
        if (kind == 0) {
            std::vector<TGAnimation*> attached;
            // The list is emptied before anything is hidden, since hiding can lead back into
            // RemoveAnimation, which edits the same list.
            attached.swap(m_attached);
            for (TGAnimation* animation : attached)
                HideAnimationSafely(animation);
            m_kinds.resize(1);
        } else if (kind == m_kinds[0]) {
            // The main animation ends. If a layer is left, the first one moves up with its kind,
            // and no idle animation is needed.
            HideCurrentAnimation();
            if (!m_attached.empty()) {
                // The layered animation simply continues as the main one.
                m_pAnimation = m_attached.front();
                m_attached.erase(m_attached.begin());
                if (m_kinds.size() > 1) {
                    m_kinds[0] = m_kinds[1];
                    m_kinds.erase(m_kinds.begin() + 1);
                }
                return;
            }
        } else {
            for (size_t k = 1; k < m_kinds.size(); ++k) {
                if (m_kinds[k] != kind)
                    continue;
                TGAnimation* layered = k - 1 < m_attached.size() ? m_attached[k - 1] : nullptr;
                // The layer leaves both lists before it is hidden, so that a removal callback
                // finds nothing left to take out.
                if (layered)
                    m_attached.erase(m_attached.begin() + static_cast<long>(k - 1));
                m_kinds.erase(m_kinds.begin() + static_cast<long>(k));
                HideAnimationSafely(layered);
                return;
            }
            // No layer has this kind, so the main animation, which is of another kind, goes on
            // undisturbed.
            return;
        }
    }
    if (m_pAnimation && !m_pAnimation->GetDataObject().IsEmpty())
        HideCurrentAnimation();
    // The old kind is kept because standing is not followed by standing: a caller that wants the
    // pose shown anew asks for it, as SetToScene does.
    const int old = GetInt(XmlId::CharacterAnimState);
    SetInt(XmlId::CharacterAnimState, eNoAnim, 2);
    if (showIdle && old != eStandingAnim) {
        if (m_state == kCharacterStanding)
            ShowStandingAnimation();
        else if (m_state == kCharacterWalking)
            ShowWalkAnimation();
    }
}

void TGCharacter::ShowWalkAnimation()
{
    const int i = GetDirectionIndex(GetInt(XmlId::CharacterDirection), eWalkAnim);
    // Under direct control the heading can change at every call. The animation changes only after
    // the same index has come up three times in a row: after 2 and 3, another 3 is not enough, but
    // the next 3 is.
    const bool stable = !m_bDirectControl || (m_walkHistory[0] == i && m_walkHistory[1] == i);
    if (stable && IsIndexIn(i, m_walk.size())) {
        const TZorObjRef walk = m_walk[static_cast<size_t>(i)];
        // The walk animation already running is left alone, so repeated calls during a walk do not
        // throw it back to its first frame.
        if (!m_pAnimation || !(m_pAnimation->GetDataObject() == walk)) {
            // A Spine animation is not stopped here, because ShowCharacterAnimation decides
            // whether the walk is layered or replaces it.
            if (!HasSpineAnimation())
                StopCharacterAnimation(0, false);
            ShowCharacterAnimation(walk, eWalkAnim, false);
            // WalkStep paces the character by these two values, so they have to belong to the new
            // animation.
            m_lastWalkFrame = 0;
            m_lastFramePause = m_pAnimation ? m_pAnimation->GetFramePause() : 0;
        }
    }
    m_walkHistory[0] = m_walkHistory[1];
    m_walkHistory[1] = i;
}

void TGCharacter::ShowTalkAnimation()
{
    if (GetInt(XmlId::CharacterAnimState) == eTalkAnim)
        return;
    const int i = GetDirectionIndex(GetInt(XmlId::CharacterDirection), eTalkAnim);
    if (IsIndexIn(i, m_talk.size()))
        ShowCharacterAnimation(m_talk[static_cast<size_t>(i)], eTalkAnim, false);
}

void TGCharacter::ShowStandingAnimation()
{
    if (m_state != kCharacterStanding || !IsInCurrentScene())
        return;
    // The index is stored here, unlike for walking and talking, because GetStandingDirection reads
    // the pose's direction through it.
    m_directionIndex = GetDirectionIndex(GetInt(XmlId::CharacterDirection), eStandingAnim);
    if (IsIndexIn(m_directionIndex, m_standing.size()))
        ShowCharacterAnimation(m_standing[static_cast<size_t>(m_directionIndex)], eStandingAnim, false);
}

void TGCharacter::ShowIdleAnimation()
{
    if (m_state == kCharacterStanding) {
        TGameControl* control = GetGameControl();
        if (control && control->IsObjectSpeaking(*this))
            ShowTalkAnimation();
        else
            ShowStandingAnimation();
    } else if (m_state == kCharacterWalking) {
        ShowWalkAnimation();
    }
}

void TGCharacter::ShowCurrentAnimation()
{
    if (!m_pAnimation)
        ShowIdleAnimation();
}

void TGCharacter::StopWalkAnimation()
{
    // With layers the state names only one of the kinds playing, so a Spine character is always
    // asked. StopCharacterAnimation does nothing if no walk is among its layers.
    if (GetInt(XmlId::CharacterAnimState) == eWalkAnim || HasSpineAnimation())
        StopCharacterAnimation(eWalkAnim, true);
    m_bDirectControl = false;
}

void TGCharacter::StopTalkAnimation()
{
    if (GetInt(XmlId::CharacterAnimState) == eTalkAnim || HasSpineAnimation())
        StopCharacterAnimation(eTalkAnim, true);
}

void TGCharacter::StopStandingAnimation()
{
    if (GetInt(XmlId::CharacterAnimState) == eStandingAnim || HasSpineAnimation())
        StopCharacterAnimation(0, true);
}

// Lets go of an animation that is being removed and moves the character on. When the main one
// goes, an idle or walk animation follows; when a layer goes, it only leaves the lists. While a
// game is being restored, pointers are dropped and no follow-up for the main animation is shown
// here.
TGAnimation* TGCharacter::RemoveAnimation(TGAnimation* animation)
{
    TGameControl* control = GetGameControl();
    if (!(control && control->IsRestoring()) && animation == m_pAnimation) {
        // Cleared first, so that StopCharacterAnimation does not try to hide the animation that is
        // already going.
        m_pAnimation = nullptr;
        StopCharacterAnimation(m_kinds[0], true);
    } else {
        if (animation == m_pAnimation)
            m_pAnimation = nullptr;
        for (size_t k = 0; k < m_attached.size();) {
            if (m_attached[k] != animation) {
                ++k;
                continue;
            }
            m_attached.erase(m_attached.begin() + static_cast<long>(k));
            // The kind of a layer sits one place further on, as entry 0 belongs to the main
            // animation.
            if (k + 1 < m_kinds.size())
                m_kinds.erase(m_kinds.begin() + static_cast<long>(k + 1));
        }
    }
    // The turn is over. A walk that WalkTo left waiting begins now; otherwise the character simply
    // stands. The note is then reset, so that a later turn does not start a walk by mistake.
    if (m_state == kCharacterTurning) {
        if (m_stateAfterTurn == kCharacterWalking)
            StartWalkingState();
        else
            m_state = kCharacterStanding;
        m_stateAfterTurn = kCharacterStanding;
    }
    return animation;
}

void TGCharacter::ScheduleRandomAnimation()
{
    // In 64 bits: the times are authors' numbers; a delay beyond the int range stops at its end.
    int64_t max = m_outfit.GetInt(XmlId::OutfitRandomMaxTime);
    if (max < 1)
        max = 30000;
    int64_t min = m_outfit.GetInt(XmlId::OutfitRandomMinTime);
    if (min < 1)
        min = 10000;
    // Equal limits would make the remainder below a division by zero.
    if (max == min)
        max += 1;
    // With the defaults 10000 and 30000 the remainder lies between 0 and 19999, which gives a
    // delay from 10000 to 29999 ms.
    m_randomDelay = static_cast<int>(std::min<int64_t>(min + GameRand() % (max - min), INT_MAX));
    m_randomWatch.Start();
}

void TGCharacter::CheckRandomAnimation()
{
    const int kind = GetInt(XmlId::CharacterAnimState);
    if (kind == eRandomAnim)
        return;
    TGameControl* control = GetGameControl();
    // The watch restarts while the character walks, while a text or dialog runs and while an
    // animation other than standing plays, so the delay measures unbroken idle time.
    if (m_state == kCharacterWalking || (control && !control->IsTextAndDialogDone()) ||
        (kind != eNoAnim && kind != eStandingAnim))
        m_randomWatch.Start();
    if (m_randomWatch.Time() > m_randomDelay) {
        ShowRandomAnimation();
        ScheduleRandomAnimation();
    }
}

void TGCharacter::ShowRandomAnimation()
{
    TZorObjList animations;
    m_outfit.GetLinksSorted(XmlId::OutfitRandomAnimations, animations);
    const int standing = GetStandingDirection();
    TZorObjList candidates;
    for (const TZorObjRef animation : animations) {
        const int direction = animation.GetInt(XmlId::AnimationDirection);
        // A direction of -1 suits any heading; other animations must have exactly the direction of
        // the standing pose. If none is left nothing is shown, and CheckRandomAnimation still
        // draws a new delay.
        if (direction == -1 || direction == standing)
            candidates.AddRef(animation);
    }
    if (candidates.empty())
        return;
    ShowCharacterAnimation(candidates[static_cast<size_t>(GameRand()) % candidates.size()], eRandomAnim,
                           false);
}

void TGCharacter::UpdateAnimationPosition()
{
    m_pPicture = nullptr;
    if (IsDrawable(m_pAnimation))
        m_pAnimation->SetPosition(GetPosition(), GetFloat(XmlId::CharacterSize));
}

void TGCharacter::RefreshAnimationPicture()
{
    if (!IsInCurrentScene())
        return;
    UpdateAnimationPosition();
}

// ---------------------------------------------------------------------------------------------
// THCharacter: the field handler

THCharacter::THCharacter(const TZorObjRef& character, const TZorObjRef& scene) : TGCharacter(character, scene)
{
    // Registered once the base constructor is done, so its first writes to the row do not reach
    // this handler.
    AddEventHandler(this, 1);
    ListenToOutfit(GetLink(XmlId::CharacterCurrentOutfit));
}

THCharacter::~THCharacter()
{
    // Removed before the base destructor runs, which still writes to the row and must not call a
    // handler whose object is half gone.
    RemoveEventHandler(this);
    ListenToOutfit(TZorObjRef());
}

void THCharacter::ListenToOutfit(const TZorObjRef& outfit)
{
    // By object, not by id: the handler sits on the object.
    if (outfit.GetPtr() == m_listenedOutfit.GetPtr())
        return;
    // The outfit is remembered by the reference it was registered on, because the character's link
    // already names the new one when this runs.
    if (!m_listenedOutfit.IsEmpty())
        m_listenedOutfit.RemoveEventHandler(this);
    m_listenedOutfit = outfit;
    if (!outfit.IsEmpty())
        outfit.AddEventHandler(this, 1);
}

// Turns notified writes to the character's row and its outfit into actions. The cases rely on the
// mode of a write: what they set with mode 2 does not return here, and what they set with mode 1
// starts another case on purpose, such as a position that makes a follower set out.
void THCharacter::HandleEvent(int kind, int fieldId, TGloamcrestObject* linked)
{
    (void)kind;
    switch (fieldId) {
    case XmlId::OutfitCharacterSpeed: {
        TZorObjList walks;
        // WalkStep prefers the speeds stored per frame in the walk animations. They are emptied so
        // that the outfit's new speed takes effect.
        m_outfit.GetLinks(XmlId::OutfitWalkAnimations, 0, walks);
        for (const TZorObjRef walk : walks)
            if (walk.GetListCount(XmlId::AnimationWalkSteps) > 0)
                walk.SetFloats(XmlId::AnimationWalkSteps, {}, 2);
        break;
    }
    case XmlId::CharacterWalkingSound:
        SetWalkingSound(GetPath(XmlId::CharacterWalkingSound));
        break;
    case XmlId::CharacterCurrentOutfit: {
        // The handler leaves the row it is on, which after a load need not be the link's old one.
        const TZorObjRef outfit = GetLink(XmlId::CharacterCurrentOutfit);
        ListenToOutfit(outfit);
        SetOutfit(outfit);
        break;
    }
    case XmlId::CharacterCurrentCommentSet:
        SetCommentSet(GetLink(XmlId::CharacterCurrentCommentSet));
        break;
    case XmlId::CharacterScale:
    case XmlId::CharacterScaleFactor:
        UpdateSize();
        break;
    case XmlId::CharacterActive:
        SetActive(GetBool(XmlId::CharacterActive));
        break;
    case XmlId::CharacterScene: {
        const TZorObjRef scene = GetLink(XmlId::CharacterScene);
        // The link is put back to the previous scene without notification, so that the calls below
        // find the character where it was and carry out the change themselves.
        ClearLink(XmlId::CharacterScene, false);
        const TZorObjRef previous(linked);
        if (!previous.IsEmpty())
            AddLink(XmlId::CharacterScene, previous, false);
        wxPoint point = GetPosition();
        TZorObjList objects;
        scene.GetLinksSorted(XmlId::SceneObjects, objects);
        // The character arrives at the scene's first object, or keeps its coordinates if the scene
        // has none.
        if (!objects.empty() && !TZorObjRef(objects[0]).IsEmpty())
            point = TZorObjRef(objects[0]).GetPoint(XmlId::ObjectPosition);
        TGameControl* control = GetGameControl();
        if (!control)
            break;
        if (control->GetCurrentCharacterRow() == *this)
            control->GetSceneControl().ChangeSceneToPosition(*this, scene, true, point,
                                                             GetInt(XmlId::CharacterDirection));
        else if (scene.IsEmpty() || scene == GetLink(XmlId::CharacterScene))
            SetPoint(XmlId::CharacterPosition, point, 1);
        else
            control->MoveCharacterToScene(*this, scene, point, -1);
        break;
    }
    case XmlId::CharacterFollowCharacter: {
        const TZorObjRef followed = GetLink(XmlId::CharacterFollowCharacter);
        if (followed.IsEmpty()) {
            // With nobody left to follow, a walk towards the former leader ends here.
            StopWalking(true);
            break;
        }
        if (followed == *this)
            break;
        // Following replaces an errand to another character, which would otherwise still trigger
        // its interaction on arrival.
        ClearLink(XmlId::CharacterActionCharacter, false);
        if (followed.GetLink(XmlId::CharacterScene) == GetLink(XmlId::CharacterScene))
            SetPoint(XmlId::CharacterDestination, followed.GetPoint(XmlId::CharacterPosition), 1);
        m_followWatch.Start();
        break;
    }
    case XmlId::CharacterFollowReachDistance:
        m_followReach = GetInt(XmlId::CharacterFollowReachDistance);
        break;
    case XmlId::CharacterState:
        // Only the request to stand is acted on; a walk is started through a destination and not
        // by writing this field.
        if (GetInt(XmlId::CharacterState) == kCharacterStanding)
            StopWalking(true);
        break;
    case XmlId::CharacterPosition: {
        // A position written with notification is a placement and not a step. The coordinates are
        // taken over first, so that the pose, the stored destination and the size that follow all
        // use the new place.
        PlaceAt(GetPoint(XmlId::CharacterPosition));
        StopStandingAnimation();
        StopWalking(true);
        UpdateSize();
        if (TGameControl* control = GetGameControl())
            control->ScrollToCharacter(*this);
        break;
    }
    case XmlId::CharacterDestination:
        SnapToWalkable();
        // A plain destination drops the object the character was heading for, as
        // keepDestinationObject is false.
        WalkTo(GetPoint(XmlId::CharacterDestination), false, false, false);
        break;
    case XmlId::CharacterDestinationObject: {
        const TZorObjRef object = GetLink(XmlId::CharacterDestinationObject);
        if (object.IsEmpty())
            break;
        SnapToWalkable();
        // The object's place and offset are a game's or a script's numbers: their sum stops at
        // the int range's end instead of wrapping to the other side of the scene.
        const wxPoint offset = object.GetPoint(XmlId::ObjectOffset);
        const wxPoint destination = OffsetPoint(object.GetPoint(XmlId::ObjectPosition), offset.x, offset.y);
        // Written with mode 2, because a notified destination would run the case above, whose
        // WalkTo clears the very link this walk is for.
        SetPoint(XmlId::CharacterDestination, destination, 2);
        WalkTo(destination, true, false, false);
        break;
    }
    case XmlId::CharacterActiveCommand: {
        const TZorObjRef game = GameRow();
        // The game's link mirrors the character's command. It is cleared without notification, and
        // listeners are told only when a new command is there to add.
        game.ClearLink(XmlId::GameActiveCommand, false);
        const TZorObjRef command = GetLink(XmlId::CharacterActiveCommand);
        if (!command.IsEmpty())
            game.AddLink(XmlId::GameActiveCommand, command, true);
        break;
    }
    case XmlId::CharacterVisibility:
        // A time of 0 sets the visibility at once, where the next case fades to its target in the
        // stored time.
        SetVisibility(GetInt(XmlId::CharacterVisibility), 0);
        break;
    case XmlId::CharacterDestVisibility:
        SetVisibility(GetInt(XmlId::CharacterDestVisibility), GetInt(XmlId::CharacterTimeToDestVisibility));
        break;
    case XmlId::CharacterDirection:
        SetDirection(GetInt(XmlId::CharacterDirection));
        break;
    case XmlId::CharacterInterfaces:
        InterfacesChanged();
        break;
    case XmlId::CharacterItems: {
        TGameControl* control = GetGameControl();
        // The interfaces show the current character's items, so changes to another's list are not
        // passed on.
        if (control && control->GetCurrentCharacterRow() == *this)
            SetInterfaceItems(false);
        break;
    }
    default:
        break;
    }
}
