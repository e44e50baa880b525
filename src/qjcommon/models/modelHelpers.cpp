/*
 * Builds texture paths, quoted path lists and text hashes for the model code, each function
 * standing alone and treating missing text as empty.
 */
#include "qjcommon/models/modelHelpers.h"

#include <string_view>

#include "baselib/hashtable.h"
#include "baselib/wxfile.h"

wxString ComposeTexturePath(const wxString& modelPath, const char* textureName)
{
    wxString name;
    AssignUTF8(name, textureName ? textureName : "");
    const TPath model(modelPath);
    return model.GetPath() + name;
}

wxString JoinQuotedPaths(std::vector<TUTF8String> paths)
{
    wxString text;
    for (size_t i = 0; i < paths.size(); ++i) {
        text += u"'";
        text += paths[i].GetPath();
        text += u"'";
        if (i + 1 < paths.size())
            text += u",";
    }
    // Doubling runs on the joined text, so one pass covers all entries: a\b comes out as 'a\\b'.
    text.Replace(u"\\", u"\\\\");
    return text;
}

uint32_t HashTextW(const char16_t* text)
{
    return OneAtATimeHash(std::u16string_view(text ? text : u""));
}
