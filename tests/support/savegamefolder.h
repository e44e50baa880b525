#pragma once
// A savegame folder and savegame password for one test: set when made, put back (no folder,
// the previous passwords, no open containers) when destroyed.

#include <filesystem>

#include "baselib/virtualpath.h"
#include "baselib/wxstring.h"
#include "qjplayer/runtime/savegame.h"

class TSavegameFolderScope
{
  public:
    TSavegameFolderScope(const std::filesystem::path& folder, const wxString& password)
        : m_previous(GetContainerPasswords())
    {
        SetSavegameFolder(FromUTF8(folder.string()));
        TContainerPasswords passwords = m_previous;
        passwords.m_savegame = password;
        SetContainerPasswords(passwords);
    }
    ~TSavegameFolderScope()
    {
        SetContainerPasswords(m_previous);
        SetSavegameFolder(wxString());
        ResetContainerRegistry();
    }
    TSavegameFolderScope(const TSavegameFolderScope&) = delete;
    TSavegameFolderScope& operator=(const TSavegameFolderScope&) = delete;

  private:
    TContainerPasswords m_previous;
};
