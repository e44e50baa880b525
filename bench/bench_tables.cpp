// Project tables: the outline labels the data migration gives every dialog part, for parts
// nested one below the other beside as many parts of one dialog. Labels of nested parts are
// longer (two characters a level), but each takes over the outline of the part above it: the
// work grows with the parts, not with their depth, and so does the memory the labeller holds.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "datastruct/zorobjref.h"
#include "qjtables/dialog_part.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"
#include "support/benchtable.h"

namespace
{

using namespace qjbench;

constexpr int kParts = 1000;

/// A game with a chain of nested dialog parts and a dialog of as many parts side by side.
struct TDialogs {
    TDialogs()
    {
        SetCurrentTextLanguage(game.CreateObject(eLanguages, game.GetMainObject(), XmlId::GameLanguages));
        const TZorObjRef character = game.CreateObject(eCharacters, TZorObjRef(), -1);
        TZorObjRef dialog = game.CreateObject(eDialogs, character, XmlId::CharacterDialogs);
        for (int i = 0; i < kParts; ++i) {
            nested.push_back(Part(dialog, i));
            dialog = game.CreateObject(eDialogs, nested.back(), XmlId::DialogPartNextDialog);
        }
        const TZorObjRef flatDialog = game.CreateObject(eDialogs, character, XmlId::CharacterDialogs);
        for (int i = 0; i < kParts; ++i)
            flat.push_back(Part(flatDialog, i));
    }
    TZorObjRef Part(const TZorObjRef& dialog, int i)
    {
        TZorObjRef part = game.CreateObject(eDialogParts, dialog, XmlId::DialogDialogParts);
        const std::string text = "Tell me about number " + std::to_string(i);
        TSTextRef(part.GetLink(XmlId::DialogPartText)).GetOrAddEntry(GetCurrentTextLanguage()).entryText =
            TUTF8String(text.c_str());
        return part;
    }

    TGloamcrestGame game;
    std::vector<TZorObjRef> nested;
    std::vector<TZorObjRef> flat;
};

TDialogs& Dialogs()
{
    static TDialogs* s_dialogs = new TDialogs;
    return *s_dialogs;
}

/// Every part's label, as the migration makes them: one labeller for all.
void LabelAll(benchmark::State& state, const std::vector<TZorObjRef>& parts)
{
    for (auto _ : state) {
        TDialogPartLabels labels;
        size_t units = 0;
        for (const TZorObjRef& part : parts)
            units += labels.GetLabel(part).size();
        benchmark::DoNotOptimize(units);
    }
}

void BM_NestedLabels(benchmark::State& state)
{
    LabelAll(state, Dialogs().nested);
}

void BM_FlatLabels(benchmark::State& state)
{
    LabelAll(state, Dialogs().flat);
}

} // namespace

int main(int argc, char** argv)
{
    Dialogs();
    // About 1.7x pinned to one core (1.6-1.8x, the same with glibc's heap trimming turned off):
    // nested labels carry two characters a level, about a million together beside 25,000 for
    // the flat dialog, and writing them once is the difference. While the labeller kept every
    // outline whole (2 MB for the chain) it measured 5.3-6.1x on one machine and 14.6-16.0x on
    // another: half of its time went to page faults, as glibc gave the freed heap back after
    // each pass and the next one faulted it in again, whose cost depends on the machine. The
    // target lies above what remains and below that. A walk to the top for every part (the
    // depth's cube) took 1.7 s here, over 40x its flat baseline.
    Compare("dialog_outlines", "dialog part labels (`TDialogPartLabels`)",
            "1,000 parts nested one below the other", "the labels of 1,000 parts of one dialog",
            TimeAtMost(4.0), BM_NestedLabels, BM_FlatLabels);
    return RunComparisons(argc, argv);
}
