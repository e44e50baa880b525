#include "qjtables/dialog_part.h"

#include <vector>

#include "baselib/format.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"
#include "qjtables/text.h"

void DefineDialogPartTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eDialogParts), kDialogPartFields, dataVersion, projectVersion,
                      InitDialogPart, UpdateDialogPart);
}

void InitDialogPart(TGloamcrestObject* dialogPart)
{
    dialogPart->SetInt(XmlId::DialogPartReturn, 0, 1);
    CreateChildRow(dialogPart, eTexts, XmlId::DialogPartText);
    CreateChildRow(dialogPart, eTexts, XmlId::DialogPartAnswerText);
    CreateChildRow(dialogPart, eTexts, XmlId::DialogPartAltText);
}

void UpdateDialogPart(TGloamcrestObject* dialogPart)
{
    // Every choice is available when a game starts from its project data.
    dialogPart->SetBool(XmlId::DialogPartAvailable, true, 2);
}

wxString GetDialogPartLabel(const TZorObjRef& dialogPart)
{
    wxString label;
    TZorObjRef child = dialogPart;
    TZorObjRef parent = dialogPart.GetParent();
    // Parent links of a damaged project may form a cycle; each row is passed once.
    std::vector<TObjId> visited{dialogPart.GetId()};
    while (!parent.IsEmpty()) {
        const int table = parent.GetId().GetTable();
        if (table != eDialogs && table != eDialogParts)
            break;
        bool seen = false;
        for (const TObjId& id : visited)
            seen = seen || id == parent.GetId();
        if (seen)
            break;
        visited.push_back(parent.GetId());
        if (table == eDialogs) {
            TZorObjList parts;
            parent.GetLinksSorted(XmlId::DialogDialogParts, parts);
            for (size_t i = 0; i < parts.size(); ++i) {
                if (child == parts[i]) {
                    label.Prepend(wxString::Format(u"%d.", static_cast<int>(i + 1)));
                    break;
                }
            }
        } else {
            child = parent;
        }
        parent = parent.GetParent();
    }
    label += u" ";
    const TZorObjRef text = dialogPart.GetLink(XmlId::DialogPartText);
    if (!text.IsEmpty()) {
        const wxString shown = TSTextRef(text).GetText();
        if (shown.size() > kDialogPartLabelTextMax)
            label += LeftUnits(shown, kDialogPartLabelTextMax - 3) + u"...";
        else
            label += shown;
    }
    return label;
}
