// The action parts that act on the game world: sounds, music and movies, texts, animations,
// characters, scenes and fades, interfaces and dialogs, items and the saved object, and
// savegames. The game control, its scene control and the cursor are reached through their
// interfaces; the characters through their run-time objects.

#include <algorithm>
#include <cstdint>

#include "baselib/log.h"
#include "datastruct/gloamcrestobject.h"
#include "mmedialib/sound.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/actionLog.h"
#include "qjplayer/runtime/actionPartRun.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// The row itself, or the current character's row when it is empty.
TZorObjRef CharacterRowOr(const TZorObjRef& row, const TZorObjRef& game)
{
    if (!row.IsEmpty())
        return row;
    // The control's current character takes precedence over the Game row's GameCurrentCharacter
    // link. The link serves when there is no control or the control has no current character; if
    // the link is unset as well, the result is empty.
    const TGameControl* control = GetGameControl();
    const TZorObjRef current = control ? control->GetCurrentCharacterRow() : TZorObjRef();
    return current.IsEmpty() ? game.GetLink(XmlId::GameCurrentCharacter) : current;
}

/// The run-time character of the row (the current character's when empty); null when none.
TGCharacter* CharacterOf(const TZorObjRef& row)
{
    // An empty row is resolved by the control's GetCharacterRow, so the fallback to the Game row
    // that CharacterRowOr has is not used here. Without a control nothing can be found and the
    // answer is null; callers test the pointer before they use it.
    TGameControl* control = GetGameControl();
    return control ? control->FindCharacter(control->GetCharacterRow(row)) : nullptr;
}

/// An object's place on its scene: its position plus its offset.
wxPoint ObjectPlace(const TZorObjRef& object)
{
    // ObjectOffset is what MOVE_OBJECT animates while ObjectPosition stays put, so both are needed
    // for where the object stands now. Position (200, 100) with offset (15, -5) gives (215, 95).
    const wxPoint position = object.GetPoint(XmlId::ObjectPosition);
    const wxPoint offset = object.GetPoint(XmlId::ObjectOffset);
    return OffsetPoint(position, offset.x, offset.y);
}

/// The used item is dropped: cleared, and taken off the cursor when it was picked.
void ResetGameUsedItem(const TZorObjRef& game)
{
    game.ClearLink(XmlId::GameUsedItem, true);
    // The picked flag tells whether the item hangs on the cursor. It is read before it is cleared,
    // since an item that was used without being picked has left nothing on the cursor to remove.
    if (game.GetBool(XmlId::GameUsedItemPicked)) {
        const TGameControl* control = GetGameControl();
        // The game row is brought up to date even when there is no control or no cursor; only the
        // visible part of the reset is left out then.
        if (TCursorControl* cursor = control ? control->GetCursorControl() : nullptr)
            cursor->RemoveItemCursor();
        game.SetBool(XmlId::GameUsedItemPicked, false, 1);
    }
}

// Fetched anew for each sound part instead of being cached. Null without a game control, so the
// cases below test it before each use.
TSoundInterface* Sound()
{
    const TGameControl* control = GetGameControl();
    return control ? control->GetSoundInterface() : nullptr;
}

/// The name of an interface class for the log, "Empty" for none.
wxString ClassName(const TZorObjRef& interfaceClass)
{
    return interfaceClass.IsEmpty() ? wxString(u"Empty") : interfaceClass.GetName().ToString();
}

} // namespace

void TGAction::LogFaded(const char16_t* partName, int level) const
{
    // The part is dropped, not postponed: the cases that call this return without setting the
    // run's wait, so the action goes on with its next part. The level comes from the caller,
    // because a dropped scene change is logged as an error while a dropped character change or
    // savegame part is a warning.
    LogAt(level,
          u"'%s' action part of action '%s' (data id: %d) was not executed because scene is currently faded.",
          wxString(partName), m_Action.GetNamePath(3), GetDataId());
}

// ---------------------------------------------------------------------------
// Sounds, music and movies

void TGAction::ExecuteSoundPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    const wxString path = part.GetPath(XmlId::ActionPartPath);
    // The const reference keeps the temporary TPartArgs alive to the end of the function, so the
    // names stay valid in every case below. What link, value, alt and alt2 mean depends on the
    // command.
    const auto& [link, altLink, value, alt, alt2] = TPartArgs(part);
    TSoundInterface* sound = Sound();
    switch (command) {
    case PLAY_SOUND:
    case PLAY_SOUND_LOOP:
        // A skipped cutscene starts no sounds, loops included, since they would be heard after the
        // skip. STOP_SOUND below has no such test: a sound that began before the skip must still
        // end.
        if (run.skip || !sound)
            return;
        // PlaySound answers -1 when there is no sound to keep. KeepSound is called for a sound
        // that started and whose alt2 is 0; any other alt2 leaves it out.
        if (sound->PlaySound(path, value, alt, command == PLAY_SOUND_LOOP, eSoundEffect, true, 0) != -1 &&
            alt2 == 0)
            sound->KeepSound(path);
        return;
    case STOP_SOUND:
        if (sound)
            sound->StopSound(path);
        return;
    case WAIT_FOR_SOUND:
        // The part is run again each frame while it waits, so the sound is simply asked again and
        // no started mark is needed. In skip mode, or without a sound interface, the action goes
        // straight on.
        if (!run.skip && sound && sound->IsPlaying(path))
            run.wait = true;
        return;
    case SET_SOUND_PROPERTY: {
        if (!sound)
            return;
        const TGameControl* control = GetGameControl();
        const TZorObjRef scene = control ? control->GetCurrentSceneRow() : TZorObjRef();
        // The path alone does not say what kind of sound it is. If it is the current scene's
        // background music it is scaled by the music volume and changed as music, otherwise it
        // counts as a sound effect.
        const bool music = !scene.IsEmpty() && scene.GetPath(XmlId::SceneBackgroundMusic) == path;
        // In 64 bits and within the volumes' range: the percentage is an author's number.
        const int64_t kindVolume = music ? sound->GetMusicVolume() : sound->GetSoundVolume();
        // The part's value is a percentage of the player's own volume setting. With a setting of
        // 80, a value of 50 gives 40, and a value of 150 gives 120, which is cut to 100.
        const int volume = static_cast<int>(std::clamp<int64_t>(kindVolume * value / 100, 0, 100));
        sound->SetSoundProperties(path, volume, alt, music ? eSoundMusic : eSoundEffect, false, 0);
        return;
    }
    case SET_SCENE_MUSIC: {
        // Taken from the part again, not from the bound link, because the bound names are const
        // and this handle is replaced by the current scene when the part names none.
        TZorObjRef scene = Link(part, XmlId::ActionPartLink);
        if (scene.IsEmpty()) {
            const TGameControl* control = GetGameControl();
            scene = control ? control->GetCurrentSceneRow() : TZorObjRef();
        }
        if (scene.IsEmpty())
            return;
        // Volume and balance are written before the path in both modes, so that whatever reacts to
        // the new path finds the values that belong to it already in the row.
        scene.SetInt(XmlId::SceneMusicVolume, value, 2);
        scene.SetInt(XmlId::SceneMusicBalance, alt, 2);
        if (!run.skip) {
            scene.SetPath(XmlId::SceneBackgroundMusic, path, 1);
            return;
        }
        // Nothing is recorded when the path stays the same, so the caller of the skip gets only
        // scenes whose music really differs from what they had.
        if (scene.GetPath(XmlId::SceneBackgroundMusic) == path)
            return;
        // Each scene is listed once, however many skipped parts change its music. The caller reads
        // the final path from the row, which the write below keeps current, so one entry is
        // enough.
        if (run.outcome && std::find(run.outcome->musicScenes.begin(), run.outcome->musicScenes.end(),
                                     scene) == run.outcome->musicScenes.end())
            run.outcome->musicScenes.push_back(scene);
        scene.SetPath(XmlId::SceneBackgroundMusic, path, 2);
        return;
    }
    case SET_VOLUME: {
        if (!sound)
            return;
        // The present volume of the chosen kind is read first because alt may ask for a change
        // relative to it. An unknown kind returns here, which also keeps value within the five
        // places of the table used below.
        int current = 0;
        switch (value) {
        case 0:
            current = sound->GetSoundVolume();
            break;
        case 1:
            current = sound->GetMusicVolume();
            break;
        case 2:
            current = sound->GetSpeechVolume();
            break;
        case 3:
            current = sound->GetMovieVolume();
            break;
        case 4:
            current = sound->GetGlobalVolume();
            break;
        default:
            Assert(false, "false", __FILE__, __LINE__);
            return;
        }
        // In 64 bits: the amount is an author's number.
        int64_t volume = current;
        // alt chooses between setting (0), raising (1) and lowering (2); any other alt keeps the
        // present volume. From 20, lowering by 30 gives -10, which the clamp turns into 0.
        if (alt == 0)
            volume = alt2;
        else if (alt == 1)
            volume += alt2;
        else if (alt == 2)
            volume -= alt2;
        const int clamped = static_cast<int>(std::clamp<int64_t>(volume, 0, 100));
        int volumes[5] = {-1, -1, -1, -1, -1};
        // SetVolumes takes music, sound, speech, movie, global; the part's kinds start with sound.
        static constexpr int kPlace[5] = {1, 0, 2, 3, 4};
        // One slot gets the new volume and the other four go out as -1. For the sound kind, value
        // 0, the table gives place 1, so a volume of 40 is passed as (-1, 40, -1, -1, -1).
        volumes[kPlace[value]] = clamped;
        sound->SetVolumes(volumes[0], volumes[1], volumes[2], volumes[3], volumes[4]);
        return;
    }
    case PLAY_VIDEO: {
        if (run.skip)
            return;
        int mode = alt;
        // An alt of 0 lets the interpreter choose the mode by looking at the following part: 3
        // when that part changes the scene or the character, 1 otherwise or when the movie is the
        // last part. An alt other than 0 is passed on unchanged.
        if (mode == 0) {
            mode = 1;
            if (run.position + 1 < run.parts.size()) {
                const int next = run.parts[run.position + 1]->GetInt(XmlId::ActionPartCommand);
                if (next == SHOW_SCENE || next == CHANGE_SCENE || next == SHOW_CHARACTER ||
                    next == CHANGE_CHARACTER)
                    mode = 3;
            }
        }
        if (TGameControl* control = GetGameControl())
            control->PlayMovie(path, value != 0, mode);
        // The action rests on the part after the movie and goes on there after it.
        run.index = NextPartIndex(run.index);
        // A waiting part is run again from its index, so without this step the movie would start
        // over each time. A movie at index 4 leaves 5 in the row before the wait is set. The run's
        // copy and the row are changed together, because the loop works with the copy while
        // savegames keep the row.
        SetInt(XmlId::ActionActionPartIndex, run.index, 1);
        run.wait = true;
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Texts

void TGAction::ExecuteTextPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    TGameControl* control = GetGameControl();
    // Without a control no text can be shown, and returning without a wait lets the action go on
    // instead of standing still for good.
    if (!control)
        return;
    const auto& [text, altLink, value, alt, alt2] = TPartArgs(part);
    switch (command) {
    case DISPLAY_TEXT:
    case DISPLAY_SPEAKER_TEXT: {
        // The two commands lay out their numbers differently. For DISPLAY_TEXT the flag is true:
        // altLink is the character who speaks and value asks for background text. For
        // DISPLAY_SPEAKER_TEXT altLink is the font, value and alt are the position, and alt2 asks
        // for background text.
        const bool speaker = command == DISPLAY_TEXT;
        const bool background = speaker ? value != 0 : alt2 != 0;
        TManagedObject* who = speaker ? CharacterOf(altLink) : nullptr;
        const int alignment =
            run.Game().GetInt(speaker ? XmlId::GameTextAlignment : XmlId::GameSpeakerTextAlignment);
        const TZorObjRef font = speaker ? TZorObjRef() : altLink;
        const wxPoint position = speaker ? wxPoint(0, 0) : wxPoint(value, alt);
        // A background text is started and forgotten: the action neither waits for it nor sets the
        // started mark, so nothing has to be cleaned up for it later.
        if (background) {
            if (!run.skip)
                control->StartBackgroundText(text, who, alignment, font, position);
            return;
        }
        if (run.skip) {
            // The mark shows that this part had started its text before the skip began, so the
            // text is stopped. A text that is first reached during the skip was never started and
            // needs nothing.
            if (GetBool(XmlId::ActionActionPartStarted)) {
                control->StopText(text);
                SetBool(XmlId::ActionActionPartStarted, false, 1);
            }
            return;
        }
        // The part is run anew in each frame while the text lasts, and the mark in the active row
        // keeps it from starting the text again. It is cleared once the text is over, because the
        // next waiting part of the action uses the same mark.
        if (!GetBool(XmlId::ActionActionPartStarted)) {
            control->StartSpeechText(text, who, alignment, font, position);
            SetBool(XmlId::ActionActionPartStarted, true, 1);
        }
        if (control->IsTextRunning(text))
            run.wait = true;
        else
            SetBool(XmlId::ActionActionPartStarted, false, 1);
        return;
    }
    case DISPLAY_OBJECT_TEXT: {
        int alignment = 0;
        // The part counts alignments in another order than the text code: 1 becomes 2, 2 becomes
        // 1, and 0 stays 0. An unknown number is logged, and the text is still started with
        // alignment 0.
        if (alt2 == 1)
            alignment = 2;
        else if (alt2 == 2)
            alignment = 1;
        else if (alt2 != 0)
            LogAt(eLogWarning,
                  u"Invalid alignment for text in 'Display object text' action part of action '%s' (data id: "
                  u"%d).",
                  m_Action.GetNamePath(3), GetDataId());
        const TZorObjRef font = run.Game().GetLink(XmlId::GameObjectFont);
        // A missing font is no reason to leave the part out: the text is started all the same, so
        // a later REMOVE_TEXT finds what it expects, and the warning explains why nothing is seen.
        if (font.IsEmpty())
            LogAt(eLogWarning,
                  u"No object font set. The text in 'Display object text' action part of action '%s' (data "
                  u"id: %d) "
                  u"will not be visible.",
                  m_Action.GetNamePath(3), GetDataId());
        control->StartObjectText(text, altLink, alignment, font, wxPoint(value, alt));
        return;
    }
    case REMOVE_TEXT:
        control->RemoveObjectText(text);
        return;
    case SKIP_TEXT:
        control->SkipCurrentText();
        return;
    case WAIT_FOR_CHARACTER_TEXT:
        // An empty link means the current character. Nothing is started here, so no mark is
        // needed: the question is asked again each frame until the character is silent.
        if (!run.skip && control->IsObjectSpeaking(CharacterRowOr(text, run.Game())))
            run.wait = true;
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Animations

void TGAction::ExecuteAnimationPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    const auto& [link, altLink, value, alt, alt2] = TPartArgs(part);
    const TGameControl* control = GetGameControl();
    const TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    switch (command) {
    case SHOW_HIDE_ANIMATION:
        if (value != 0) {
            // Hiding also works in skip mode, since its result must last. For an animation,
            // HideActionAnimation stops an outfit's only if it is the one being played; for a
            // character, whichever character animation is running is stopped.
            if (link.GetId().GetTable() == eAnimations) {
                HideActionAnimation(link);
            } else if (link.GetId().GetTable() == eCharacters && !link.IsEmpty()) {
                TGCharacter* character = control ? GetGameControl()->FindCharacter(link) : nullptr;
                if (character && character->IsPlayingCharacterAnimation())
                    character->StopCharacterAnimation(0, true);
            }
            return;
        }
        if (run.skip) {
            // A waited-for animation cut short by the skip is over (the skip's clean-up pass hides
            // it): the next waiting part must not find the mark of this one.
            if (alt2 != 0 && GetBool(XmlId::ActionActionPartStarted))
                SetBool(XmlId::ActionActionPartStarted, false, 1);
            return;
        }
        if (alt2 == 0) {
            StartAnimation(link, alt == 1);
            return;
        }
        // The mark separates the first run from the later ones. Without it, an animation that has
        // just ended would be started again in the next frame, and the action would never get past
        // this part.
        if (!GetBool(XmlId::ActionActionPartStarted)) {
            StartAnimation(link, alt == 1);
            SetBool(XmlId::ActionActionPartStarted, true, 1);
        }
        // This is also asked right after the start. If StartAnimation started nothing because the
        // animation already runs, the action waits for the running one; if nothing runs at all,
        // the mark is cleared and the action goes on at once.
        if (IsActionAnimationActive(link))
            run.wait = true;
        else
            SetBool(XmlId::ActionActionPartStarted, false, 1);
        return;
    case WAIT_FOR_ANIMATION:
        if (!run.skip && IsActionAnimationActive(link))
            run.wait = true;
        return;
    case SET_ANIMATION_FIRST_FRAME:
    case SET_ANIMATION_LAST_FRAME: {
        if (!game || link.IsEmpty())
            return;
        const TZorObjRef active = game->GetActiveObject(eActiveAnimations, link.GetId());
        // The frame limit goes into the ActiveAnimations row, so it applies to the running
        // animation and leaves its definition alone. For an animation that is not running the part
        // does nothing.
        if (!active.IsEmpty())
            active.SetInt(command == SET_ANIMATION_FIRST_FRAME ? XmlId::AnimationFirstFrame
                                                               : XmlId::AnimationLastFrame,
                          value, 1);
        return;
    }
    case PRELOAD_ANIMATION:
        // Unloading is carried out in skip mode too, while preloading is not: a skip passes over
        // the scenes the animation would have been loaded for.
        if (value != 0)
            UnloadAnimation(link);
        else if (!run.skip)
            PreloadAnimation(link);
        return;
    case MOVE_ANIMATION: {
        TZorObjRef animation = link;
        if (animation.IsEmpty()) {
            // Without a link the part means the animation the action belongs to. That works for an
            // action owned by an animation frame, whose parent is the animation; with any other
            // owner there is nothing to move.
            const TZorObjRef owner = m_Action.GetParent();
            if (owner.IsEmpty() || owner.GetId().GetTable() != eAnimationFrames)
                return;
            animation = owner.GetParent();
        }
        if (!game || animation.IsEmpty())
            return;
        const TZorObjRef active = game->GetActiveObject(eActiveAnimations, animation.GetId());
        if (active.IsEmpty())
            return;
        wxPoint p = active.GetPoint(XmlId::AnimationCurrentPosition);
        // alt2 chooses between placing (0), adding (1) and subtracting (2). From (100, 50) with
        // value 10 and alt 5 the results are (10, 5), (110, 55) and (90, 45). The numbers are
        // widened before the minus sign, because the lowest int has no positive counterpart.
        if (alt2 == 0)
            p = wxPoint(value, alt);
        else if (alt2 == 1)
            p = OffsetPoint(p, value, alt);
        else if (alt2 == 2)
            p = OffsetPoint(p, -int64_t{value}, -int64_t{alt});
        else
            Assert(false, "false", __FILE__, __LINE__);
        active.SetPoint(XmlId::AnimationCurrentPosition, p, 1);
        return;
    }
    case SHOW_SNOOP_ANIMATIONS: {
        // The pointer above is const, and the snoop state is changed here, so a writable one is
        // fetched.
        TGameControl* writable = GetGameControl();
        if (!writable)
            return;
        // Switching off takes effect in skip mode as well, switching on does not. UpdateSnoop
        // follows in either case, even when the state was left as it was.
        if (value != 0)
            writable->SetSnoop(false, alt);
        else if (!run.skip)
            writable->SetSnoop(true, alt);
        writable->UpdateSnoop();
        return;
    }
    case PRELOAD_UNLOAD_CHARACTER: {
        TGCharacter* character = CharacterOf(link);
        if (!character)
            return;
        const TZorObjRef row = *character;
        // Animations of a character on the current scene may be in use, so its part is passed over
        // for both directions, loading as well as unloading. The line is logged only while the
        // action trace is on, because this can happen in ordinary play.
        if (row.GetLink(XmlId::CharacterScene) == (control ? control->GetCurrentSceneRow() : TZorObjRef())) {
            if (IsActionTraceOn())
                LogAt(eLogInfo,
                      u"'Preload/Unload character' action part of action '%s' (data id: %d) was not executed "
                      u"because character '%s' (id: %d) is on current scene.",
                      m_Action.GetNamePath(3), GetDataId(), row.GetName().ToString(),
                      row.GetId().GetNumber());
            return;
        }
        if (value != 0)
            character->UnloadAnimations();
        else if (!run.skip)
            character->PreloadAnimations();
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Characters

void TGAction::ExecuteWalkPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    const auto& [link, object, value, alt, alt2] = TPartArgs(part);
    // The part's wait flag sits in different places: value for a walk to an object, alt2 for a
    // walk to a position, whose value and alt are the coordinates. A walk to an object's position
    // has no flag and always waits.
    bool wait = true;
    if (command == SEND_CHARACTER_TO_OBJECT || command == SEND_CHARACTER_TO_OBJECT_OLD)
        wait = value != 0;
    else if (command == SEND_CHARACTER_TO_POSITION || command == SEND_CHARACTER_TO_POSITION_OLD)
        wait = alt2 != 0;
    TGCharacter* character = CharacterOf(link);
    // The run-time character's own row is preferred. Without a run-time character the row can
    // still be written, and the wait further down is then passed over because there is nobody to
    // ask.
    const TZorObjRef row = character ? TZorObjRef(*character) : CharacterRowOr(link, run.Game());
    // A part that does not wait sends the character each time it is run. A waiting one does so
    // once and then sets the started mark, because writing the destination again in each frame
    // could restart the walk.
    if (!wait || !GetBool(XmlId::ActionActionPartStarted)) {
        wxPoint target(value, alt);
        // The two object commands differ by the offset: ObjectPlace is where the object stands
        // now, position plus offset, while SEND_CHARACTER_TO_OBJECT_POSITION aims at the bare
        // position. For position (200, 100) and offset (15, 0) these are (215, 100) and (200,
        // 100).
        if (command == SEND_CHARACTER_TO_OBJECT || command == SEND_CHARACTER_TO_OBJECT_OLD)
            target = ObjectPlace(object);
        else if (command == SEND_CHARACTER_TO_OBJECT_POSITION)
            target = object.GetPoint(XmlId::ObjectPosition);
        // A placement always notifies: the row of a character that has just begun a walk still
        // holds the place it left, and a placement there must end that walk all the same.
        row.SetPoint(run.skip ? XmlId::CharacterPosition : XmlId::CharacterDestination, target,
                     run.skip ? eWriteAlways : eWriteOnChange);
        if (!wait)
            return;
        SetBool(XmlId::ActionActionPartStarted, true, 1);
    }
    if (!run.skip && character && character->IsBusy()) {
        run.wait = true;
        return;
    }
    // Reached on arrival, in skip mode and without a run-time character. The mark must be cleared
    // here, or the action's next waiting part would believe it had already started.
    SetBool(XmlId::ActionActionPartStarted, false, 1);
}

void TGAction::ExecuteCharacterPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    TGameControl* control = GetGameControl();
    const auto& [link, altLink, value, alt, alt2] = TPartArgs(part);
    switch (command) {
    case SEND_CHARACTER_TO_OBJECT:
    case SEND_CHARACTER_TO_OBJECT_OLD:
    case SEND_CHARACTER_TO_POSITION:
    case SEND_CHARACTER_TO_POSITION_OLD:
    case SEND_CHARACTER_TO_OBJECT_POSITION:
        ExecuteWalkPart(command, part, run);
        return;
    case WAIT_FOR_CHARACTER:
        if (!run.skip) {
            TGCharacter* character = CharacterOf(link);
            if (character && character->IsBusy())
                run.wait = true;
        }
        return;
    case CHANGE_CHARACTER: {
        // Tested before the skip branch, so even a skip records nothing for its caller while a
        // transition runs.
        if (control && control->GetSceneControl().IsChangingScene()) {
            LogFaded(u"Change character", eLogWarning);
            return;
        }
        const TZorObjRef row = control ? control->GetCharacterRow(link) : CharacterRowOr(link, run.Game());
        // A skip does not change the character itself. It notes the character and that character's
        // scene, and a later part overwrites the note, so the caller applies just the last state.
        if (run.skip) {
            if (run.outcome) {
                run.outcome->character = row;
                run.outcome->scene = row.GetLink(XmlId::CharacterScene);
            }
            return;
        }
        // While a text or dialog still runs the change is dropped, without a wait and without a
        // log line.
        if (control && control->IsTextAndDialogDone())
            control->SetCurrentCharacter(row, value != 0, TZorObjRef());
        return;
    }
    case SHOW_CHARACTER: {
        if (control && control->GetSceneControl().IsChangingScene()) {
            LogFaded(u"Show character", eLogError);
            return;
        }
        const TZorObjRef row = control ? control->GetCharacterRow(link) : CharacterRowOr(link, run.Game());
        const TZorObjRef scene = row.GetLink(XmlId::CharacterScene);
        if (run.skip) {
            // Only the scene is noted, unlike CHANGE_CHARACTER: showing a character moves the view
            // to its scene and leaves the current character as it is.
            if (run.outcome)
                run.outcome->scene = scene;
            return;
        }
        if (control)
            control->GetSceneControl().ChangeScene(scene, value != 0, false);
        return;
    }
    case SET_CHARACTER_TO_OBJECT: {
        if (!control)
            return;
        // A value of -1 stands for the direction stored with the object; any other value is the
        // direction itself.
        const int direction = value == -1 ? altLink.GetInt(XmlId::ObjectDirection) : value;
        control->SetCharacterToObject(CharacterRowOr(link, run.Game()), altLink, direction);
        return;
    }
    case SET_CHARACTER_TO_POSITION: {
        if (!control)
            return;
        const TZorObjRef scene = altLink.IsEmpty() ? control->GetCurrentSceneRow() : altLink;
        control->MoveCharacterToScene(CharacterRowOr(link, run.Game()), scene, wxPoint(value, alt), alt2);
        return;
    }
    case CHANGE_OUTFIT: {
        const TZorObjRef character = link.GetParent();
        if (character.IsEmpty())
            return;
        TGCharacter* object = control ? control->FindCharacter(character) : nullptr;
        // The link write below notifies the run-time character, which reads this setting while it
        // reacts. It therefore has to be off before the write and back on right after it, so that
        // later outfit changes unload as usual.
        if (object && value != 0)
            object->SetUnloadOnOutfitChange(false);
        character.AddLink(XmlId::CharacterCurrentOutfit, link, true);
        if (object)
            object->SetUnloadOnOutfitChange(true);
        return;
    }
    case SET_COMMENT_SET:
        // Here link is the comment set and altLink the character, the reverse of most character
        // parts; SET_CHARACTER_FONT below is laid out the same way. An empty set leaves the
        // present one in place, whereas an empty font clears the character's font.
        if (!link.IsEmpty())
            CharacterRowOr(altLink, run.Game()).AddLink(XmlId::CharacterCurrentCommentSet, link, true);
        return;
    case TURN_CHARACTER: {
        const TZorObjRef row = CharacterRowOr(link, run.Game());
        // The turn is carried out only while CharacterState is 2; in any other state the part is
        // passed over without waiting.
        if (row.IsEmpty() || row.GetInt(XmlId::CharacterState) != 2)
            return;
        int direction = value;
        if (!altLink.IsEmpty()) {
            const wxPoint from = row.GetPoint(XmlId::CharacterPosition);
            const wxPoint to = ObjectPlace(altLink);
            // With a linked object the character turns towards it and value is ignored. From (100,
            // 200) to an object standing at (150, 200) the vector is (50, 0). The differences are
            // taken in 64 bits because two far-apart ints could overflow.
            direction = GetVectorAngle(static_cast<float>(int64_t{to.x} - from.x),
                                       static_cast<float>(int64_t{to.y} - from.y));
        }
        row.SetInt(XmlId::CharacterDirection, direction, 1);
        return;
    }
    case SET_SCROLL_CHARACTER:
        run.Game().SetBool(XmlId::GameScrollCenterCharacter, value == 0, 1);
        WriteLink(run.Game(), XmlId::GameScrollCharacter, CharacterRowOr(link, run.Game()), true);
        return;
    case SET_CHARACTER_SPEED: {
        // The speed is a field of the outfit, not of the character, so it holds for the outfit
        // worn now and does not follow the character into another one.
        const TZorObjRef outfit = CharacterRowOr(link, run.Game()).GetLink(XmlId::CharacterCurrentOutfit);
        outfit.SetInt(XmlId::OutfitCharacterSpeed, value, 1);
        return;
    }
    case FOLLOW_CHARACTER: {
        const TZorObjRef follower = CharacterRowOr(link, run.Game());
        const TZorObjRef current = CharacterRowOr(TZorObjRef(), run.Game());
        // A value of 1 makes the current character follow the linked one; any other value makes
        // the linked one follow the current. Both fall back to the current character when the link
        // is empty, which is how a character can end up as its own target.
        const TZorObjRef who = value == 1 ? current : follower;
        const TZorObjRef whom = value == 1 ? follower : current;
        if (!who.IsEmpty() && who == whom) {
            // A character near itself would stop each step of its own walks.
            LogAt(eLogWarning,
                  u"'Follow character' action part of action '%s' (data id: %d) was not executed because "
                  u"character '%s' (id: %d) cannot follow itself.",
                  m_Action.GetNamePath(3), GetDataId(), who.GetName().ToString(), who.GetId().GetNumber());
            return;
        }
        // Distance and action are written before the character to follow, so that whatever reacts
        // to the new target finds both already set.
        who.SetInt(XmlId::CharacterFollowReachDistance, alt, 1);
        WriteLink(who, XmlId::CharacterFollowAction, altLink, true);
        WriteLink(who, XmlId::CharacterFollowCharacter, whom, true);
        return;
    }
    case STOP_FOLLOWING:
        CharacterRowOr(link, run.Game()).ClearLink(XmlId::CharacterFollowCharacter, true);
        return;
    case STOP_CHARACTER:
        if (TGCharacter* character = CharacterOf(link))
            character->StopWalking(true);
        return;
    case SET_WALKING_SOUND:
        CharacterRowOr(link, run.Game())
            .SetPath(XmlId::CharacterWalkingSound, part.GetPath(XmlId::ActionPartPath), 1);
        return;
    case SET_CHARACTER_FONT:
        WriteLink(CharacterRowOr(altLink, run.Game()), XmlId::CharacterFont, link, true);
        return;
    case SET_CHARACTER_ACTIVE:
        // The value is inverted: 1 switches the character off and any other value switches it on.
        CharacterRowOr(link, run.Game()).SetBool(XmlId::CharacterActive, value != 1, 1);
        return;
    case SET_CHARACTER_ANIM_INDEX:
        CharacterRowOr(link, run.Game()).SetInt(XmlId::CharacterAnimIndex, value, 1);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Scenes, objects and fades

void TGAction::ExecuteScenePart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    TGameControl* control = GetGameControl();
    const auto& [link, altLink, value, alt, alt2] = TPartArgs(part);
    // An empty link means the current scene for the light map, brightness and scroll area parts.
    // The commands that change scenes or move objects use link itself, where an empty one must not
    // turn into the current scene.
    const TZorObjRef scene = !link.IsEmpty() ? link : control ? control->GetCurrentSceneRow() : TZorObjRef();
    switch (command) {
    case CHANGE_SCENE:
    case SHOW_SCENE: {
        if (control && control->GetSceneControl().IsChangingScene()) {
            LogFaded(command == CHANGE_SCENE ? u"Change scene" : u"Show scene", eLogError);
            return;
        }
        if (run.skip) {
            // CHANGE_SCENE links an object, so the scene is its parent, while SHOW_SCENE links the
            // scene directly. The skip only notes the scene for its caller, but the character is
            // placed at the object at once, since no later step would do it.
            if (run.outcome)
                run.outcome->scene = command == CHANGE_SCENE ? link.GetParent() : link;
            if (command == CHANGE_SCENE && control)
                control->SetCharacterToObject(CharacterRowOr(altLink, run.Game()), link, alt);
        } else if (control) {
            if (command == CHANGE_SCENE)
                control->GetSceneControl().ChangeSceneToObject(altLink, link, value != 0, alt);
            else
                control->GetSceneControl().ChangeScene(link, value != 0, false);
        }
        // An action that changes to a menu is not held by the menu hold.
        m_bSuspended = false;
        return;
    }
    case SCROLL_TO_OBJECT:
    case SCROLL_TO_POSITION: {
        wxPoint target(value, alt);
        if (command == SCROLL_TO_OBJECT) {
            const wxPoint position = link.GetPoint(XmlId::ObjectPosition);
            // The object is brought to the middle of the view: position (500, 300) in a view of
            // 640 by 480 gives the scroll point (180, 60). Without a scene to show, the size is
            // zero and the object's position itself becomes the target.
            const TPaintControl* view = control ? control->GetSceneControl().GetCurrentScene() : nullptr;
            const wxPoint size = view ? view->GetViewSize() : wxPoint(0, 0);
            // The object's position is an author's number: the difference stops at the int range's end.
            target = OffsetPoint(position, -(size.x >> 1), -(size.y >> 1));
        }
        run.Game().SetPoint(XmlId::GameScrollToPoint, target, 0);
        return;
    }
    case FADE_OBJECT_VISIBILITY:
    case FADE_CHARACTER_VISIBILITY: {
        int visibility = value;
        // A linked value row replaces the number in the part, so the visibility can be computed
        // while the game runs. It is read once, now; a later change of that row does not affect
        // the fade.
        if (!altLink.IsEmpty())
            visibility = altLink.GetInt(XmlId::ValueInt);
        const bool object = command == FADE_OBJECT_VISIBILITY;
        const TZorObjRef row = object ? link : CharacterRowOr(link, run.Game());
        // The time is written before the destination, because the fade is driven by the
        // destination and must find its own time in the row, not that of an earlier fade.
        row.SetInt(object ? XmlId::ObjectTimeToDestVisibility : XmlId::CharacterTimeToDestVisibility, alt, 2);
        row.SetInt(object ? XmlId::ObjectDestVisibility : XmlId::CharacterDestVisibility, visibility, 1);
        return;
    }
    case FADE_INTERFACE: {
        bool found = false;
        if (control)
            for (TGInterface* shown : control->GetActiveInterfaces()) {
                // The part names an interface class, and each active interface of that class is
                // faded, so the loop does not end at the first match. The log line below is for
                // the case that none is shown.
                const TZorObjRef row = shown->GetDataObject();
                if (row.GetLink(XmlId::InterfaceInterfaceClass) != link)
                    continue;
                found = true;
                row.SetInt(XmlId::InterfaceTimeToDestVisibility, alt, 2);
                row.SetInt(XmlId::InterfaceDestVisibility, value, 1);
            }
        if (!found)
            LogAt(eLogAssert,
                  u"Could not find interface with class '%s' for action part FADE_INTERFACE in action '%s' "
                  u"(data id: "
                  u"%d). ",
                  ClassName(link), m_Action.GetName().ToString(), GetDataId());
        return;
    }
    case SET_LIGHT_MAP:
        scene.SetPath(XmlId::SceneLightMap, part.GetPath(XmlId::ActionPartPath), 1);
        return;
    case SET_SCENE_BRIGHTNESS:
        scene.SetInt(XmlId::SceneBrightness, value, 1);
        return;
    case SET_SCROLLABLE_AREA_HORIZONTAL:
    case SET_SCROLLABLE_AREA_VERTICAL: {
        wxRect area = scene.GetRect(XmlId::SceneScrollableArea);
        // In 64 bits: the edges are authors' numbers; the size wraps like the stored int.
        if (command == SET_SCROLLABLE_AREA_HORIZONTAL) {
            area.x = value;
            // Both edges belong to the area, hence the 1 added at the end: from 100 to 739 the
            // width is 640. The unsigned arithmetic gives extreme edges a defined result, and the
            // vertical case works the same way.
            area.width = static_cast<int>(static_cast<uint32_t>(alt) - static_cast<uint32_t>(area.x) + 1u);
        } else {
            area.y = value;
            area.height = static_cast<int>(static_cast<uint32_t>(alt) - static_cast<uint32_t>(area.y) + 1u);
        }
        scene.SetRect(XmlId::SceneScrollableArea, area, 1);
        return;
    }
    case SET_WAY_SYSTEM: {
        // The scene is the way system's parent, so a way system can be chosen for a scene that is
        // not being shown.
        const TZorObjRef owner = link.GetParent();
        if (!owner.IsEmpty() && !link.IsEmpty())
            owner.AddLink(XmlId::SceneCurrentWaySystem, link, true);
        return;
    }
    case MOVE_OBJECT:
    case MOVE_OBJECT_TO: {
        if (link.IsEmpty() || !control)
            return;
        const wxPoint offset = link.GetPoint(XmlId::ObjectOffset);
        wxPoint target = OffsetPoint(offset, value, alt);
        if (command == MOVE_OBJECT_TO) {
            const wxPoint position = link.GetPoint(XmlId::ObjectPosition);
            // The tween moves the offset and never the position, so a target place has to be
            // turned into an offset. For an object at position (100, 50), the place (130, 50)
            // becomes offset (30, 0). MOVE_OBJECT adds its numbers to the present offset instead.
            target = OffsetPoint(wxPoint(value, alt), -int64_t{position.x}, -int64_t{position.y});
        }
        // A duration of zero or less becomes 1, so the tween always has a time to divide by and
        // the object arrives almost at once.
        const double duration = alt2 <= 0 ? 1.0 : alt2;
        const TEasingPointer linear = FindEasing(easeLinearInOut);
        const Tween x(offset.x, target.x, duration, linear, false, false);
        const Tween y(offset.y, target.y, duration, linear, false, false);
        control->AddObjectTween(ObjectTween(x, link, XmlId::ObjectOffset, y));
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Interfaces, commands, cursor and dialogs

void TGAction::ExecuteInterfacePart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    TGameControl* control = GetGameControl();
    const auto& [link, altLink, value, alt, alt2] = TPartArgs(part);
    switch (command) {
    case START_DIALOG:
        // A dialog is not started once END_DIALOG has run in the same Execute call. The flag
        // belongs to that call, so a start reached in a later call goes through.
        if (!run.dialogEnded && control)
            control->StartDialog(link);
        return;
    case END_DIALOG:
        if (control)
            control->EndDialog();
        run.dialogEnded = true;
        return;
    case SET_COMMAND: {
        if (value == 0) {
            WriteLink(run.Game(), XmlId::GameActiveCommand, link, true);
            return;
        }
        // The other two values act on the interface that owns the active command: 1 returns it to
        // its standard command, 2 moves it to the next one. If the active command is unset or its
        // parent is no interface, nothing happens.
        const TZorObjRef owner = run.Game().GetLink(XmlId::GameActiveCommand).GetParent();
        if (owner.IsEmpty() || owner.GetId().GetTable() != eInterfaces)
            return;
        if (value == 1)
            WriteLink(owner, XmlId::InterfaceActiveCommand,
                             owner.GetLink(XmlId::InterfaceStandardCommand), true);
        else if (value == 2)
            TSInterface(owner).SelectNextCommand();
        return;
    }
    case SHOW_HIDE_INTERFACE: {
        const TZorObjRef character = CharacterRowOr(TZorObjRef(), run.Game());
        TZorObjList interfaces;
        character.GetLinksSorted(XmlId::CharacterInterfaces, interfaces);
        bool found = false;
        for (TGloamcrestObject* object : interfaces) {
            const TZorObjRef row(object);
            if (row.GetLink(XmlId::InterfaceInterfaceClass) != link)
                continue;
            found = true;
            // 0 shows, 1 hides and 2 toggles. Each interface of the class linked to the current
            // character is changed, whether or not it is on screen now, since the row decides and
            // not the list of shown interfaces.
            if (value == 0 || value == 1)
                row.SetBool(XmlId::InterfaceVisible, value == 0, 1);
            else if (value == 2)
                row.SetBool(XmlId::InterfaceVisible, !row.GetBool(XmlId::InterfaceVisible), 1);
        }
        if (!found)
            LogAt(eLogAssert,
                  u"Could not find interface with class '%s' for action part SHOW_HIDE_INTERFACE in action "
                  u"'%s' "
                  u"(data id: %d). Current character is '%s' (id: %d).",
                  ClassName(link), m_Action.GetName().ToString(), GetDataId(), character.GetName().ToString(),
                  character.GetId().GetNumber());
        return;
    }
    case SET_CHARACTER_INTERFACE: {
        const TZorObjRef character = CharacterRowOr(TZorObjRef(), run.Game());
        if (character.IsEmpty())
            return;
        const TZorObjRef interfaceClass = link.GetLink(XmlId::InterfaceInterfaceClass);
        TZorObjList interfaces;
        character.GetLinksSorted(XmlId::CharacterInterfaces, interfaces);
        // -1 means that no interface of the same class was found. The scroll position is
        // remembered so that the item list of the replacement opens where the player left the old
        // one.
        int scroll = -1;
        TZorObjList kept;
        for (TGloamcrestObject* object : interfaces) {
            const TZorObjRef row(object);
            if (row.GetLink(XmlId::InterfaceInterfaceClass) == interfaceClass)
                scroll = row.GetInt(XmlId::InterfaceItemsScrollPosition);
            else
                kept.Add(object);
        }
        if (!link.IsEmpty()) {
            // The scroll position goes into the new row before the links change, so it is in place
            // when the listeners hear of the new list. With interfaces A, B and C and a link of
            // B's class, the list becomes A, C and the new one.
            if (scroll >= 0)
                link.SetInt(XmlId::InterfaceItemsScrollPosition, scroll, 1);
            kept.AddRef(link);
        }
        character.SetLinks(XmlId::CharacterInterfaces, kept, true);
        return;
    }
    case SET_CURSOR: {
        TCursorControl* cursor = control ? control->GetCursorControl() : nullptr;
        if (!cursor)
            return;
        // The cursor is sought in a fixed order: the part's own, then the cursor of a menu scene,
        // then that of the active command. The command's is selected with 0 as second argument,
        // the other two with 1.
        if (!link.IsEmpty()) {
            cursor->SelectCursor(link.GetId().GetNumber(), 1);
            return;
        }
        const TZorObjRef scene = control->GetCurrentSceneRow();
        if (!scene.IsEmpty() && scene.GetBool(XmlId::SceneIsMenu)) {
            cursor->SelectCursor(scene.GetLink(XmlId::SceneCursor).GetId().GetNumber(), 1);
            return;
        }
        const TZorObjRef active = run.Game().GetLink(XmlId::GameActiveCommand);
        if (!active.IsEmpty())
            cursor->SelectCursor(active.GetId().GetNumber(), 0);
        return;
    }
    case HIGHLIGHT_BUTTON: {
        TManagedObject* object = control ? control->FindManagedObject(link) : nullptr;
        if (!object)
            return;
        if (value != 0) {
            object->SetHighlighted(true);
            return;
        }
        const TZorObjRef owner = link.GetParent();
        // The active command of an interface keeps its highlight, because it marks the player's
        // present choice and not something the action switched on.
        if (owner.GetId().GetTable() == eInterfaces && owner.GetLink(XmlId::InterfaceActiveCommand) == link)
            return;
        object->SetHighlighted(false);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Items and the saved object

void TGAction::ExecuteItemPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    TGameControl* control = GetGameControl();
    const auto& [link, altLink, value, alt, alt2] = TPartArgs(part);
    const TZorObjRef& game = run.Game();
    switch (command) {
    case REMOVE_ALL_ITEMS: {
        // The used item is dropped before the items go, so the cursor and the game row never hold
        // an item that has already been taken away.
        ResetGameUsedItem(game);
        const TZorObjRef character = link.IsEmpty() ? game.GetLink(XmlId::GameCurrentCharacter) : link;
        if (!character.IsEmpty())
            character.SetLinks(XmlId::CharacterItems, TZorObjList(), true);
        return;
    }
    case GIVE_ALL_ITEMS: {
        TGCharacter* giver = CharacterOf(link);
        TGCharacter* receiver = CharacterOf(altLink);
        if (giver && receiver)
            giver->GiveAllItems(*receiver);
        return;
    }
    case ADD_REMOVE_ITEM: {
        const TSCharacter character(altLink.IsEmpty() ? game.GetLink(XmlId::GameCurrentCharacter) : altLink);
        if (value != 0) {
            // A removed item may be the one in use, in which case it also leaves the cursor.
            // Removing any other item leaves the used one alone.
            if (!link.IsEmpty() && game.GetLink(XmlId::GameUsedItem) == link)
                ResetGameUsedItem(game);
            if (!character.IsEmpty())
                character.RemoveItem(link);
        } else if (!character.IsEmpty()) {
            character.AddItem(link, alt != 0);
        }
        return;
    }
    case SAVE_OBJECT:
        if (control)
            control->GetActionText().SaveObject();
        return;
    case RESTORE_OBJECT:
        if (control)
            control->GetActionText().RestoreSavedObject();
        return;
    case CLEAR_SAVED_OBJECT:
        game.ClearLink(XmlId::GameSavedObject, true);
        return;
    case SET_USED_ITEM: {
        WriteLink(game, XmlId::GameUsedItem, link, true);
        // An item counts as picked only if the part asks for it and really names an item;
        // ResetGameUsedItem later relies on this flag to know whether the cursor has to be
        // cleared.
        const bool picked = value == 1 && !link.IsEmpty();
        game.SetBool(XmlId::GameUsedItemPicked, picked, 1);
        TCursorControl* cursor = control ? control->GetCursorControl() : nullptr;
        if (!cursor)
            return;
        if (value == 1)
            cursor->SetItemCursor(link);
        else
            cursor->RemoveItemCursor();
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Savegames

void TGAction::ExecuteSavegamePart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    TGameControl* control = GetGameControl();
    if (!control)
        return;
    const auto& [link, altLink, value, alt, alt2] = TPartArgs(part);
    switch (command) {
    case DELETE_SAVEGAME:
        // A value of 0 passes -1 in place of a slot number, so alt is used only when value is not
        // 0.
        control->DeleteSavegame(value != 0 ? alt : -1);
        return;
    case SCROLL_SAVEGAMES:
        control->ScrollSavegames(value != 0);
        return;
    case LOAD_SAVE_AUTOSAVE:
    case LOAD_SAVE_GAME:
        break;
    default:
        return;
    }
    const bool autosave = command == LOAD_SAVE_AUTOSAVE;
    if (control->GetSceneControl().IsChangingScene()) {
        LogFaded(autosave ? u"Load/Save autosave" : u"Load/Save game", eLogWarning);
        return;
    }
    // Autosave slots run from 0 to 99. LOAD_SAVE_GAME has no slot of its own and passes -1
    // instead, so the range test does not apply to it.
    const bool numbered = alt >= 0 && alt <= 99;
    const int savegame = autosave ? alt : -1;
    if (value == 0) {
        // The load replaces the running actions; this one ends, its row may have left the
        // project (writes to it then do nothing) and the list may grow meanwhile.
        m_bFinished = true;
        run.wait = true;
        if (!autosave || numbered)
            control->LoadSavegame(savegame);
        return;
    }
    if (autosave && !numbered)
        return;
    const bool keep = autosave ? alt2 != 0 : alt != 0;
    bool saved = false;
    if (keep) {
        // Stored to resume after this part; finished when nothing follows it.
        const int index = GetInt(XmlId::ActionActionPartIndex);
        // The savegame must not hold this part as the current one, or loading it would save again
        // at once. With five parts and the index at 2, the row says 3 during the save and 2 again
        // afterwards, because the loop moves on by itself.
        SetInt(XmlId::ActionActionPartIndex, NextPartIndex(index), 1);
        // The flag makes SaveState leave the row out, so an action with nothing left to do is not
        // brought back by a load. Computed in 64 bits, since the index may be the highest int.
        if (static_cast<int64_t>(index) + 1 >= static_cast<int64_t>(run.parts.size()))
            m_bFinished = true;
        saved = control->SaveGame(savegame);
        SetInt(XmlId::ActionActionPartIndex, index, 1);
    } else {
        // Left out of the savegame.
        m_bFinished = true;
        saved = control->SaveGame(savegame);
    }
    // The game goes on either way; the log says the savegame is not there.
    if (!saved)
        LogAt(eLogWarning, u"'%s' action part of action '%s' (data id: %d) did not save the game.",
              wxString(autosave ? u"Load/Save autosave" : u"Load/Save game"), m_Action.GetNamePath(3), GetDataId());
    // For an autosave the flag served only the writing of the savegame, so it is taken back and
    // the running action goes on with its next part.
    if (autosave)
        m_bFinished = false;
}
