/*
 * Lays out the interface rows and supplies their values at two moments. DefineInterfaceTypes hands
 * both callbacks to the type group: InitInterface fills a row created at run time and ties it to
 * an interface class, while UpdateInterface resets the run-time state of a row read from project
 * data. Neither calls the other, so a value needed in both cases has to stand in both tables.
 */
#include "qjtables/interface.h"

#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kInterfaceDefaults[] = {
    IntDefault(XmlId::InterfaceDisplacement, 1),
    IntDefault(XmlId::InterfaceScrollStepSize, 1),
    BoolDefault(XmlId::InterfaceVisible, true),
};

// Run-time state that a project file does not carry: shown, fully visible, no fade.
constexpr TFieldDefault kInterfaceStartValues[] = {
    BoolDefault(XmlId::InterfaceVisible, true),         IntDefault(XmlId::InterfaceVisibility, 100),
    IntDefault(XmlId::InterfaceDestVisibility, 100),    IntDefault(XmlId::InterfaceTimeToDestVisibility, 0),
    IntDefault(XmlId::InterfaceItemsScrollPosition, 0),
};

} // namespace

void DefineInterfaceTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eInterfaces), kInterfaceFields, dataVersion, projectVersion,
                      InitInterface, UpdateInterface);
}

void InitInterface(TGloamcrestObject* interfaceRow)
{
    WriteDefaults(interfaceRow, kInterfaceDefaults, 2);
    // A new interface belongs to the game's first interface class, when there is one.
    const TZorObjRef game = interfaceRow->GetGloamcrest()->GetMainObject();
    TZorObjList classes;
    if (game.GetLinksSorted(XmlId::GameInterfaceClasses, classes) && classes.size() > 0)
        interfaceRow->AddLink(XmlId::InterfaceInterfaceClass, classes[0]->GetId(), false);
}

void UpdateInterface(TGloamcrestObject* interfaceRow)
{
    WriteDefaults(interfaceRow, kInterfaceStartValues, 2);
    // Written on its own with 1 as the last argument, where the start values above go through
    // WriteDefaults with 2.
    interfaceRow->SetInt(XmlId::InterfaceMatrixId, 1, 1);
}
