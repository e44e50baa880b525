#include "qjtables/dialog_part.h"

#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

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
