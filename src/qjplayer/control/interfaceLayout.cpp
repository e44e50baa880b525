// The layout of the shown interfaces: bars at the window's edges take their room from the scene,
// absolute ones sit at their offset, those at the mouse stay inside the window. Main thread.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "baselib/geometry.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace {

enum eDisplacement : int { eTop = 0, eBottom = 1, eLeft = 2, eRight = 3, eAbsolute = 4, eAtMouse = 5 };

/// Moves start so that [start, start + size) lies inside [0, full) where it can.
int KeepInside(int start, int size, int full)
{
    if (start < 0)
        start = 0;
    if (int64_t{start} + size > full)
        start = ClampToInt(int64_t{full} - size);
    return start;
}

/// a + b saturated: the resolution, sizes and offsets of the game file may be any int.
int Add(int a, int64_t b)
{
    return ClampToInt(int64_t{a} + b);
}

} // namespace

void TGameControl::LayOutInterfaces(bool atMouse, TGInterface* changed)
{
    if (m_pCurrentCharacter && m_pCurrentCharacter != m_pItemsCharacter) {
        m_pItemsCharacter = m_pCurrentCharacter;
        TZorObjList items;
        m_pCurrentCharacter->GetLinks(XmlId::CharacterItems, 0, items);
        for (TGInterface* interface : m_pCurrentCharacter->GetInterfaces())
            interface->SetItems(items);
    }
    const std::vector<TGInterface*> shown = GetActiveInterfaces();
    if (changed && std::find(shown.begin(), shown.end(), changed) == shown.end())
        return;
    int width = 0, height = 0;
    GetResolution(width, height);
    const int fullWidth = width, fullHeight = height;
    int left = 0, top = 0;
    TPaintControl* scene = GetCurrentScene();
    const auto* gameScene = dynamic_cast<TGScene*>(scene);
    const TZorObjRef game = m_pGame ? m_pGame->GetMainObject() : TZorObjRef();
    if (!(gameScene && gameScene->IsMenu()) && !game.GetBool(XmlId::GameHideInterfaces))
        for (TGInterface* interface : shown) {
            const TZorObjRef row = interface->GetDataObject();
            if (row.IsEmpty() || !interface->IsVisible())
                continue;
            const int size = row.GetInt(XmlId::InterfaceSize);
            const int w = interface->GetWidth(), h = interface->GetHeight();
            wxPoint position(0, 0);
            switch (row.GetInt(XmlId::InterfaceDisplacement)) {
            case eTop:
                position = wxPoint(0, top);
                top = Add(top, size > 0 ? size : h);
                height = Add(height, -int64_t{size > 0 ? size : h});
                break;
            case eBottom:
                position = wxPoint(0, Add(top, int64_t{height} - h));
                height = Add(height, -int64_t{size > 0 ? size : h});
                break;
            case eLeft:
                position = wxPoint(left, 0);
                left = Add(left, size > 0 ? size : w);
                width = Add(width, -int64_t{size > 0 ? size : w});
                break;
            case eRight:
                // Placed at its offset; only the scene's width makes room for it.
                position = row.GetPoint(XmlId::InterfaceOffset);
                width = Add(width, -int64_t{size > 0 ? size : w});
                break;
            case eAbsolute:
                position = row.GetPoint(XmlId::InterfaceOffset);
                break;
            case eAtMouse:
                position = interface->GetOrigin();
                if (atMouse && interface == changed) {
                    // Saturated: an offset at an end of the int range puts the interface at the
                    // window's far edge, where a wrapped difference would put it at the near one.
                    const wxPoint offset = row.GetPoint(XmlId::InterfaceOffset);
                    position = OffsetPoint(GetMousePosition(), -int64_t{offset.x}, -int64_t{offset.y});
                }
                position.x = KeepInside(position.x, w, fullWidth);
                position.y = KeepInside(position.y, h, fullHeight);
                break;
            default:
                break;
            }
            row.SetPoint(XmlId::InterfacePosition, position, 1);
            interface->SetOrigin(position.x, position.y);
            interface->SetSize(w, h);
            interface->SetViewSize(int64_t{position.x} + w > fullWidth ? Add(fullWidth, -int64_t{position.x}) : w,
                                   int64_t{position.y} + h > fullHeight ? Add(fullHeight, -int64_t{position.y}) : h);
        }
    if (!scene)
        return;
    scene->SetOrigin(left, top);
    scene->SetViewSize(width, height);
    scene->SetScrollX(scene->GetScrollX());
    scene->SetScrollY(scene->GetScrollY());
    game.SetPoint(XmlId::GameScrollPosition, scene->GetScrollPosition(), 2);
}
