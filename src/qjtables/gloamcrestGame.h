#pragma once
// The game project: the schema's tables on the generic project, and the helpers
// that walk a game's rows for its texts (for listings and translation tools)
// and rewrite text separators for the data-version migration.

#include "baselib/wxstring.h"
#include "datastruct/gloamcrest.h"

class EventHandler;
class TSignalSlot;
class TZorObjList;
class TZorObjRef;

/// The project class of a game. Every game project of the process shares the XML names, the
/// type groups and the field lookup table; the first construction creates them.
class TGloamcrestGame : public TGloamcrest {
public:
    /// A complete, empty game: the 39 tables and a new game object with its loading screen,
    /// standard language and five interface classes.
    TGloamcrestGame();
    ~TGloamcrestGame() override = default;

    /// Lays every type group out for dataVersion together with the schema's own version.
    void DefineTypes(int dataVersion) override;
    /// Orders each outfit's walk, talk and standing animations by direction and names the
    /// animation of every item after the item; true.
    bool PrepareSave() override;
    /// Makes the project a new, empty game (tables emptied, game object initialised); true.
    bool NewGame();

    // Loading (gameLoad.cpp).
    /// Reads the game file (loadingType: eLoadingType; changeFolder: first make the file's folder the
    /// working directory, else the bare file name is read from the working directory), migrates it and
    /// lays the schema out for the current version again. receiver and progressHandler may be null;
    /// the handler gets "ProgressLoad", "ProgressUpdateVersion" and "ProgressLoadFinalizing". False
    /// when the file cannot be read or the migration refuses the game.
    bool Load(const wxString& path, const wxString& password, int loadingType, bool changeFolder,
              TSignalSlot* receiver, EventHandler* progressHandler);
    /// Reads a savegame over the running game and migrates it; the schema is laid out for the current
    /// version again afterwards. False when it cannot be read.
    bool LoadSavegame(const wxString& path, const wxString& password);

    // Tools working on a project (text export, the editor's clipboard); the player calls none of them.
    /// Appends the objects of a table; for Texts in the order a player meets the things that carry
    /// them (sorted is then unused). An unknown table appends nothing.
    void GetObjectsInGameOrder(int tableIndex, TZorObjList& out, bool sorted) const;
    /// Puts the objects, with everything below them, on the system clipboard as clipboard XML text;
    /// true when the text was handed over.
    bool CopyToClipboard(const TZorObjList& objects);
    /// Pastes the clipboard text's objects under parent's parentField; out receives the pasted
    /// top-level objects. False for no or foreign text, or a paste the clipboard project refuses.
    bool PasteFromClipboard(const TZorObjRef& parent, int parentField, TZorObjList& out);
};

/// Appends, with one reference each, the Texts rows that the action's parts link to, in part order.
void CollectActionTexts(TZorObjList& list, const TZorObjRef& action);
/// Appends the texts of the dialog's parts (text, alternative text, answer), then those of the
/// dialogs and actions the parts lead to; each dialog is visited once.
void CollectDialogTexts(TZorObjList& list, const TZorObjRef& dialog);
/// Appends a Texts row once when one of its languages has a non-empty text.
void CollectTranslatedText(TZorObjList& list, const TZorObjRef& text);

/// The text with every occurrence of separator replaced by insertion; the search goes
/// on after each inserted text. An empty separator leaves the text unchanged.
wxString ReplaceSeparator(const wxString& text, const wxString& separator, const wxString& insertion);
