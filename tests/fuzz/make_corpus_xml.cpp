// The XML side of make_corpus.cpp: reading a game's XML file into a game project.
// A file of its own, because the XML reader's header cannot share one with the
// binary reader's.

#include <string>

#include "baselib/file.h"
#include "baselib/wxstring.h"
#include "datastruct/xmlProjectReader.h"
#include "qjtables/gloamcrestGame.h"

/// Reads the project file at path (UTF-8) into game as a project load; false when it fails.
bool ReadGameXml(TGloamcrestGame& game, const std::string& path)
{
    TKroFile file;
    if (!file.Open(FromUTF8(path)))
        return false;
    game.PrepareLoad();
    TXMLProjectReader reader(&game);
    const bool ok = reader.ReadXMLProject(file, wxString(), kXMLRootProject, eLoadingTypeLoad, nullptr, nullptr,
                                          nullptr, 0);
    game.SetupParents();
    return ok;
}
