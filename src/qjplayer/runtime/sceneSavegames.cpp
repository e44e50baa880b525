// The savegame slots of a menu scene: one slot per savegame file, shown page by page in the
// scene's savegame areas, the selected one saved into or loaded by the savegame operations.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/xmlNames.h"

void TGScene::ClearSavegames()
{
    for (TMSavegame* slot : m_savegames)
        delete slot;
    m_savegames.clear();
    for (TMSavegameArea* area : m_savegameAreas)
        delete area;
    m_savegameAreas.clear();
}

void TGScene::CreateSavegameSlots()
{
    std::vector<int> numbers;
    ListSavegameNumbers(numbers);
    const int64_t areas = static_cast<int64_t>(m_savegameAreas.size());
    const int64_t count = static_cast<int64_t>(numbers.size());
    // In 64 bits: the step is an author's number. A page never starts beyond the slots.
    const int64_t step = std::llabs(GetInt(XmlId::SceneSavegameScrollStep));
    int64_t first = 0;
    if (step != 0 && count > areas)
        while (count - first > areas)
            first += step;
    m_firstSavegame = static_cast<int>(std::min(first, count));
    TGameControl* control = GetGameControl();
    for (int number : numbers)
        m_savegames.push_back(new TMSavegame(false, number, m_savegamePictureWidth, m_savegamePictureHeight,
                                             control ? control->GetGame() : nullptr));
    UpdateSavegameSlots();
}

void TGScene::UpdateSavegameSlots()
{
    for (size_t i = 0; i < m_savegames.size(); ++i)
        m_savegames[i]->SetActive(static_cast<int>(i) >= m_firstSavegame);
}

void TGScene::ScrollSavegames(bool up)
{
    // In 64 bits: the step is an author's number.
    const int64_t step = GetInt(XmlId::SceneSavegameScrollStep);
    const int64_t first = m_firstSavegame + (up ? -step : step);
    // A first index equal to the slot count shows an empty page; beyond it is refused.
    if (first < 0)
        m_firstSavegame = 0;
    else if (first <= static_cast<int64_t>(m_savegames.size()))
        m_firstSavegame = static_cast<int>(first);
    UpdateSavegameSlots();
}

int TGScene::SavegameIndexAt(const wxPoint& scenePoint) const
{
    for (size_t k = 0; k < m_savegameAreas.size(); ++k)
        if (m_savegameAreas[k]->ContainsPoint(scenePoint))
            return m_firstSavegame + static_cast<int>(k);
    return -1;
}

void TGScene::SelectSavegameAt(const wxPoint& scenePoint)
{
    const int index = SavegameIndexAt(scenePoint);
    if (index >= 0)
        m_selectedSavegame = index;
}

TMSavegame* TGScene::GetSavegameAt(const wxPoint& scenePoint)
{
    const int index = SavegameIndexAt(scenePoint);
    return index >= 0 && static_cast<size_t>(index) < m_savegames.size() ? m_savegames[static_cast<size_t>(index)]
                                                                          : nullptr;
}

TMSavegame* TGScene::GetSavegameSlot(bool create)
{
    if (m_selectedSavegame < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(m_selectedSavegame);
    if (index < m_savegames.size())
        return m_savegames[index];
    if (!create)
        return nullptr;
    const int number = m_savegames.empty() ? 0 : m_savegames.back()->GetNumber() + 1;
    TGameControl* control = GetGameControl();
    m_savegames.push_back(new TMSavegame(false, number, m_savegamePictureWidth, m_savegamePictureHeight,
                                         control ? control->GetGame() : nullptr));
    return m_savegames.back();
}

void TGScene::DeleteSelectedSavegame()
{
    if (m_selectedSavegame >= 0 && static_cast<size_t>(m_selectedSavegame) < m_savegames.size()) {
        delete m_savegames[static_cast<size_t>(m_selectedSavegame)];
        m_savegames.erase(m_savegames.begin() + m_selectedSavegame);
    }
    // The kept index would name the next slot, which a second delete would remove.
    m_selectedSavegame = -1;
}

void TGScene::PrepareSavegames()
{
    const size_t areas = m_savegameAreas.size();
    for (size_t i = static_cast<size_t>(m_firstSavegame);
         i < m_savegames.size() && i < m_firstSavegame + areas; ++i) {
        // The thumbnail is read by Render: its member path names whichever savegame container
        // was opened last, so it is loaded only right after opening the slot's own.
        m_savegames[i]->SetRect(m_savegameAreas[i - static_cast<size_t>(m_firstSavegame)]->GetRect());
    }
}

void TGScene::PaintSavegames(bool names)
{
    const size_t areas = m_savegameAreas.size();
    for (size_t i = static_cast<size_t>(m_firstSavegame);
         i < m_savegames.size() && i < m_firstSavegame + areas; ++i) {
        m_savegames[i]->SetRect(m_savegameAreas[i - static_cast<size_t>(m_firstSavegame)]->GetRect());
        if (names)
            m_savegames[i]->DrawName();
        else
            m_savegames[i]->Render();
    }
}
