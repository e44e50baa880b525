#pragma once
// What a read takes from a project file, shared by the binary and the XML
// project readers and the project's load.

/// What a read takes from a project file.
enum eLoadingType : int {
    /// The game object and the Loadings table; the parsed document is kept for the complete load.
    eLoadingTypePreload = 0,
    /// Everything else, from the document the preload kept.
    eLoadingTypeComplete = 1,
    /// Everything in one step (savegames, clipboard).
    eLoadingTypeLoad = 2,
};

/// Table index of the Loadings table, the one table a preload reads.
constexpr int kLoadingsTableIndex = 21;
