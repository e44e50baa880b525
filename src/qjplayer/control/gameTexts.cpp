// The game control's texts on screen: starting speech, background and object texts, skipping,
// stopping, the per-frame timing step, the text paint and the owner queries.

#include <algorithm>

#include "baselib/log.h"
#include "graphicslib/textMatrix.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{
using TTextList = std::vector<std::unique_ptr<THText>>;

THScene* CurrentSceneObject(TGameControl& control)
{
    auto* scenes = dynamic_cast<TGSceneControl*>(&control.GetSceneControl());
    return scenes ? scenes->GetCurrentSceneObject() : nullptr;
}

bool IsActive(const THText* text)
{
    return text && text->GetBool(XmlId::TextActive);
}

bool IsShownBy(const THText& text, const TZorObjRef& object)
{
    const TGCharacter* speaker = text.GetOwnerObject();
    return speaker && *speaker == object;
}

/// Texts taken out while one of them is being stepped or stopped: a stop handler may stop any
/// text, also the one whose step or stop runs it, so they are deleted when the outermost of
/// those is over.
struct TTextKeeper {
    int depth = 0;
    TTextList retired;
};

TTextKeeper& Keeper()
{
    static TTextKeeper keeper;
    return keeper;
}

/// Deletes the text, or keeps it until the step or stop that may still use it is over.
void Discard(std::unique_ptr<THText> text)
{
    if (text && Keeper().depth > 0)
        Keeper().retired.push_back(std::move(text));
}

/// Takes the text out of the list, stops it (its stop handler may change the list) and deletes it.
void StopAndErase(TTextList& list, size_t index)
{
    std::unique_ptr<THText> text = std::move(list[index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    const TTextStepScope scope;
    text->Stop();
    Discard(std::move(text));
}

/// The started text, or null when its start handler or hook replaced the game: its running row
/// went with the old game, and the new game's lists take none of the old game's texts.
std::unique_ptr<THText> Outlived(std::unique_ptr<THText> text)
{
    if (text && text->IsEmpty()) {
        LogAt(eLogWarning, u"The text '%s' was not started: the game was replaced while it started.",
              text->GetTextRow().GetName().ToString());
        Discard(std::move(text));
    }
    return text;
}

/// Stops and deletes every text of the list whose predicate holds.
template <class TPredicate> void StopWhere(TTextList& list, TPredicate predicate)
{
    for (size_t i = 0; i < list.size();) {
        if (predicate(*list[i]))
            StopAndErase(list, i);
        else
            ++i;
    }
}

/// Draws the text with the scene-transform flag of its owner: texts of characters drawn outside
/// the scene's matrix, and free texts, inside it.
void RenderText(THText& text)
{
    const TGCharacter* owner = text.GetOwnerObject();
    const TPaintingSceneScope scope(!owner || owner->GetInt(XmlId::CharacterMatrixId) != 0);
    text.Render(1.0f);
}
} // namespace

TTextStepScope::TTextStepScope()
{
    ++Keeper().depth;
}

TTextStepScope::~TTextStepScope()
{
    TTextKeeper& keeper = Keeper();
    if (--keeper.depth > 0)
        return;
    // Deleting stops them, which may run handlers that retire further texts: none is kept.
    const auto retired = std::move(keeper.retired);
    keeper.retired.clear();
}

TZorObjRef TGameControl::CreateTextRow(const TZorObjRef& text)
{
    return m_pGame ? m_pGame->CreateActiveObject(eActiveTexts, text) : TZorObjRef();
}

void TGameControl::StartText(const TZorObjRef& text, TManagedObject* speaker)
{
    const TZorObjRef game = m_pGame ? m_pGame->GetMainObject() : TZorObjRef();
    StartSpeechText(text, speaker, game.GetInt(XmlId::GameTextAlignment), TZorObjRef(), wxPoint(0, 0));
}

void TGameControl::StartSpeechText(const TZorObjRef& text, TManagedObject* speaker, int alignment,
                                   const TZorObjRef& font, const wxPoint& position)
{
    if (text.IsEmpty() || !m_pGame)
        return;
    TGCharacter* character = dynamic_cast<TGCharacter*>(speaker);
    if (character)
        StopWhere(m_backgroundTexts,
                  [&](const THText& running) { return running.GetOwnerObject() == character; });
    DeleteCurrentText();
    auto started = std::make_unique<THText>(CreateTextRow(text), text, character, TZorObjRef(), alignment,
                                            font, position, false, true);
    if (IsActive(started.get()))
        SetCurrentText(std::move(started));
}

void TGameControl::StartBackgroundText(const TZorObjRef& text, TManagedObject* speaker, int alignment,
                                       const TZorObjRef& font, const wxPoint& position)
{
    TGCharacter* character = dynamic_cast<TGCharacter*>(speaker);
    if (character && IsObjectSpeaking(*character))
        return;
    if (text.IsEmpty() || !m_pGame)
        return;
    AddBackgroundText(Outlived(std::make_unique<THText>(CreateTextRow(text), text, character, TZorObjRef(),
                                                        alignment, font, position, true, true)));
}

void TGameControl::StartObjectText(const TZorObjRef& text, const TZorObjRef& owner, int alignment,
                                   const TZorObjRef& font, const wxPoint& position)
{
    if (text.IsEmpty() || owner.IsEmpty() || !m_pGame)
        return;
    // The stop handler of the owner's text it replaces may load a savegame or replace the game:
    // the text and its owner are then rows of a world that is gone.
    const uint64_t world = ActionWorldChanges();
    RemoveObjectText(owner);
    if (ActionWorldChanges() != world)
        return;
    AddObjectText(Outlived(std::make_unique<THText>(CreateTextRow(text), text, nullptr, owner, alignment,
                                                    font, position, true, false)));
}

void TGameControl::RemoveObjectText(const TZorObjRef& owner)
{
    if (owner.IsEmpty())
        return;
    // Out of the list before it stops: its stop handler may change the list.
    for (size_t i = 0; i < m_objectTexts.size(); ++i)
        if (m_objectTexts[i]->GetLink(XmlId::TextOwner) == owner) {
            StopAndErase(m_objectTexts, i);
            return;
        }
}

void TGameControl::SetCurrentText(std::unique_ptr<THText> text)
{
    DeleteCurrentText();
    if (!text)
        return;
    m_pCurrentText = std::move(text);
    if (m_pGame)
        m_pGame->GetMainObject().AddLink(XmlId::GameCurrentText, *m_pCurrentText, true);
}

void TGameControl::AddBackgroundText(std::unique_ptr<THText> text)
{
    if (text)
        m_backgroundTexts.push_back(std::move(text));
}

void TGameControl::AddObjectText(std::unique_ptr<THText> text)
{
    if (!text)
        return;
    THText& added = *text;
    m_objectTexts.push_back(std::move(text));
    if (TManagedObject* object = FindManagedObject(added.GetLink(XmlId::TextOwner)))
        object->SetText(&added);
}

void TGameControl::DeleteCurrentText()
{
    if (!m_pCurrentText)
        return;
    Discard(std::move(m_pCurrentText));
    if (m_pGame)
        m_pGame->GetMainObject().ClearLink(XmlId::GameCurrentText, true);
}

void TGameControl::StopTextsOf(const TZorObjRef& owner)
{
    // Free texts have no owner: an empty reference names none of them.
    if (owner.IsEmpty())
        return;
    for (size_t i = 0; i < m_backgroundTexts.size(); ++i)
        if (m_backgroundTexts[i]->GetLink(XmlId::TextOwner) == owner) {
            StopAndErase(m_backgroundTexts, i);
            break;
        }
    if (m_pCurrentText && m_pCurrentText->GetLink(XmlId::TextOwner) == owner)
        DeleteCurrentText();
}

void TGameControl::StopAllTexts()
{
    StopWhere(m_backgroundTexts, [](const THText&) { return true; });
    StopWhere(m_objectTexts, [](const THText&) { return true; });
    DeleteCurrentText();
}

void TGameControl::StopText(const TZorObjRef& text)
{
    if (text.IsEmpty())
        return;
    const auto madeFrom = [&](const THText& running) { return running.GetTextRow() == text; };
    StopWhere(m_backgroundTexts, madeFrom);
    StopWhere(m_objectTexts, madeFrom);
    if (m_pCurrentText && madeFrom(*m_pCurrentText))
        DeleteCurrentText();
}

bool TGameControl::IsTextRunning(const TZorObjRef& text) const
{
    const auto running = [&](const std::unique_ptr<THText>& candidate) {
        return IsActive(candidate.get()) && candidate->GetTextRow() == text;
    };
    return running(m_pCurrentText) ||
           std::any_of(m_backgroundTexts.begin(), m_backgroundTexts.end(), running) ||
           std::any_of(m_objectTexts.begin(), m_objectTexts.end(), running);
}

bool TGameControl::IsCurrentTextActive() const
{
    return IsActive(m_pCurrentText.get());
}

bool TGameControl::IsCurrentTextOwner(const TZorObjRef& object) const
{
    return !object.IsEmpty() && IsActive(m_pCurrentText.get()) &&
           m_pCurrentText->GetLink(XmlId::TextOwner) == object;
}

bool TGameControl::IsObjectSpeaking(const TZorObjRef& row) const
{
    if (IsActive(m_pCurrentText.get()) && IsShownBy(*m_pCurrentText, row))
        return true;
    return std::any_of(m_backgroundTexts.begin(), m_backgroundTexts.end(),
                       [&](const std::unique_ptr<THText>& text) { return IsShownBy(*text, row); });
}

bool TGameControl::IsTextAndDialogDone() const
{
    return !IsActive(m_pCurrentText.get()) && !const_cast<TGameControl*>(this)->IsDialogOpen();
}

bool TGameControl::SkipCurrentText()
{
    const TZorObjRef game = m_pGame ? m_pGame->GetMainObject() : TZorObjRef();
    if (game.GetBool(XmlId::GameHideCursor) && !game.GetBool(XmlId::GameAlwaysAllowSkipText))
        return false;
    if (!m_pCurrentText)
        return false;
    // The text hook and the stop handler that the next part runs may stop or replace this text.
    const TTextStepScope scope;
    const bool skipped = IsActive(m_pCurrentText.get());
    if (skipped)
        m_pCurrentText->NextTextPart();
    if (m_pCurrentText && !IsActive(m_pCurrentText.get()))
        DeleteCurrentText();
    return skipped;
}

void TGameControl::AttachObjectTexts()
{
    THScene* scene = CurrentSceneObject(*this);
    if (!scene)
        return;
    for (const auto& text : m_objectTexts) {
        const TZorObjRef owner = text->GetLink(XmlId::TextOwner);
        if (owner.IsEmpty() || owner.GetId().GetTable() != eObjects)
            continue;
        if (TManagedObject* object = scene->FindObject(owner))
            object->SetText(text.get());
    }
}

void TGameControl::UpdateTexts()
{
    // A text that ends runs its stop handler, which may stop any text, this one too.
    const TTextStepScope scope;
    for (size_t i = 0; i < m_backgroundTexts.size(); ++i)
        if (IsActive(m_backgroundTexts[i].get()))
            m_backgroundTexts[i]->Update();
    if (IsActive(m_pCurrentText.get())) {
        m_pCurrentText->Update();
        if (!IsActive(m_pCurrentText.get()))
            DeleteCurrentText();
    }
}

void TGameControl::SaveTextStates()
{
    if (m_pCurrentText)
        m_pCurrentText->SaveState();
    for (const auto& text : m_backgroundTexts)
        text->SaveState();
    for (const auto& text : m_objectTexts)
        text->SaveState();
}

bool TGameControl::PaintTexts()
{
    // A render hook may stop any text, also the one it draws.
    const TTextStepScope scope;
    // An ended background text goes here; the walk starts over after each one.
    for (size_t i = 0; i < m_backgroundTexts.size();) {
        if (IsActive(m_backgroundTexts[i].get())) {
            ++i;
            continue;
        }
        StopAndErase(m_backgroundTexts, i);
        i = 0;
    }
    TPaintControl::SetCurrent(CurrentSceneObject(*this));
    for (size_t i = 0; i < m_backgroundTexts.size(); ++i)
        RenderText(*m_backgroundTexts[i]);
    if (!IsActive(m_pCurrentText.get()))
        return false;
    RenderText(*m_pCurrentText);
    return true;
}

void TGameControl::RestartTalkAnimations(const TZorObjRef& scene)
{
    ::RestartTalkAnimations(scene);
}
