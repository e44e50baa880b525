#pragma once
// Small wrappers around the handle of one row that add the typed operations several run-time
// classes share: numbering an action's parts, a scene's name and sound files, a character's
// items, random values, the next command of an interface, model animations, a sprite's
// position, buttons and object names; the other data tables get plain wrappers without
// operations. Each holds the handle and nothing else; an empty handle is valid. The wrappers of texts (text.h), conditions (condition.h) and action parts
// (action_part.h) live with their tables.

#include <vector>

#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/zorobjref.h"

/// An Actions row; the base of the running action.
class TSAction : public TZorObjRef
{
  public:
    TSAction() = default;
    explicit TSAction(const TZorObjRef& action) : TZorObjRef(action) {}

    /// ActionExecutionType; -1 for an empty handle.
    int GetExecutionType() const;
    /// A new handle on the ActionFixture row; empty when none.
    TZorObjRef GetFixture() const;
    /// A new handle on the ActionCommand row; empty when none.
    TZorObjRef GetCommand() const;
    /// Renames the parts in order: an optional "%2d " number, two blanks per open if-block (an
    /// ELSE one level less) and the old name without its leading blanks and digits.
    void NumberActionParts(bool withNumbers) const;
};

/// An Actions row handed around by the interpreter.
class TSActionRef : public TZorObjRef
{
  public:
    TSActionRef() = default;
    explicit TSActionRef(const TZorObjRef& action) : TZorObjRef(action) {}
};

/// A Scenes row; the base of the running scene.
class TTScene : public TZorObjRef
{
  public:
    TTScene() = default;
    explicit TTScene(const TZorObjRef& scene) : TZorObjRef(scene) {}

    /// The text of SceneName in the current language; empty for an empty handle.
    wxString GetNameText() const;
    /// PointPosition of the first two ScenePoints rows by order; -1, -1 for a missing point.
    void GetFirstPointPositions(int& x1, int& y1, int& x2, int& y2) const;
    /// files = the normalised paths of the sound commands of the scene's actions and of its
    /// objects' actions, then the background music; a file named twice is listed twice.
    void CollectSoundFiles(std::vector<TUTF8String>& files) const;
};

/// A Sprites row.
class TSSprite : public TZorObjRef
{
  public:
    TSSprite() = default;
    explicit TSSprite(const TZorObjRef& sprite) : TZorObjRef(sprite) {}

    /// Moves SpriteSprite to position, keeping its scale; stored with notification only when
    /// it changed.
    void SetPosition(const wxPoint& position) const;
};

/// A Characters row for inventory changes. Items are stored with notification when changed.
class TSCharacter : public TZorObjRef
{
  public:
    TSCharacter() = default;
    explicit TSCharacter(const TZorObjRef& character) : TZorObjRef(character) {}

    /// Appends item unless held already (false then); with bringIntoView the first interface
    /// with item slots scrolls until the new item shows.
    bool AddItem(const TZorObjRef& item, bool bringIntoView) const;
    /// Appends, in order, every item not held yet.
    void AddItems(const TZorObjList& items) const;
    /// Removes the first entry of item; false when not held.
    bool RemoveItem(const TZorObjRef& item) const;
};

/// A Values row for value changes.
class TSValue : public TZorObjRef
{
  public:
    TSValue() = default;
    explicit TSValue(const TZorObjRef& value) : TZorObjRef(value) {}

    /// ValueInt := min + GameRand() mod (max - min + 1), with notification when changed; min when
    /// max is below min.
    void SetRandom(int min, int max) const;
};

/// An Interfaces row for command selection.
class TSInterface : public TZorObjRef
{
  public:
    TSInterface() = default;
    explicit TSInterface(const TZorObjRef& interfaceRow) : TZorObjRef(interfaceRow) {}

    /// Makes the next usable command button after the active one (wrapping round) active;
    /// nothing when the active command is not among the buttons or no other is usable.
    void SelectNextCommand() const;
};

/// An ActiveAnimations row; the base of the running animation. The two queries look at the
/// Animations row that defines an animation.
class TSAnimation : public TZorObjRef
{
  public:
    TSAnimation() = default;
    explicit TSAnimation(const TZorObjRef& activeAnimation) : TZorObjRef(activeAnimation) {}

    /// The animation belongs to an outfit with model files or to an object whose model file
    /// has the extension "json" (exactly).
    static bool IsModelAnimation(const TZorObjRef& animation);
    /// The animation belongs to an outfit whose OutfitModel names a file.
    static bool HasOutfitModel(const TZorObjRef& animation);
};

/// An Animations row for sprite changes during data migration.
class TSAnimationRef : public TZorObjRef
{
  public:
    TSAnimationRef() = default;
    explicit TSAnimationRef(const TZorObjRef& animation) : TZorObjRef(animation) {}

    /// Sets or clears the mirror flag of every sprite of AnimationSprites.
    void SetMirrored(bool mirrored) const;
};

/// A Points row for way finding.
class TSPoint : public TZorObjRef
{
  public:
    TSPoint() = default;
    explicit TSPoint(const TZorObjRef& point) : TZorObjRef(point) {}
};

/// Button types that make a button a command.
constexpr int kButtonTypeCommand = 3;
constexpr int kButtonTypeCommandInGroup = 6;
/// A command grouping other commands in its ButtonGroup.
constexpr int kButtonTypeCommandGroup = 5;
/// ButtonUse of a command that applies to objects only (never to characters).
constexpr int kButtonUseOnObjects = 2;
/// The button type of an interface's item slots.
constexpr int kButtonTypePlaceholder = 0;

/// A Buttons row for interface buttons and action texts.
class TSButton : public TZorObjRef
{
  public:
    TSButton() = default;
    explicit TSButton(const TZorObjRef& button) : TZorObjRef(button) {}

    /// The text of ButtonName in the current language; empty for an empty handle.
    wxString GetNameText() const;
    /// The same for ButtonConjunction.
    wxString GetConjunctionText() const;
    /// The ButtonCondition's value (true when none), reversed by ButtonConditionNegate.
    bool IsConditionMet() const;
    /// ButtonType is a command or a command in a group.
    bool IsCommand() const;
    /// The button is the standard command of its interface.
    bool IsStandardCommand() const;
};

/// An Objects row for action texts.
class TSObject : public TZorObjRef
{
  public:
    TSObject() = default;
    explicit TSObject(const TZorObjRef& object) : TZorObjRef(object) {}

    /// The text of ObjectName in the current language, else the object's own name; empty for
    /// an empty handle.
    wxString GetDisplayText() const;
};

/// A Dialogs row; the base of the dialog area.
class TSDialog : public TZorObjRef
{
  public:
    TSDialog() = default;
    explicit TSDialog(const TZorObjRef& dialog) : TZorObjRef(dialog) {}
};

// Plain wrappers of the remaining data tables: a handle on one row, no operations of their own.

/// A Fonts row.
class TSFont : public TZorObjRef
{
  public:
    TSFont() = default;
    explicit TSFont(const TZorObjRef& font) : TZorObjRef(font) {}
};

/// A Cursors row.
class TSCursor : public TZorObjRef
{
  public:
    TSCursor() = default;
    explicit TSCursor(const TZorObjRef& cursor) : TZorObjRef(cursor) {}
};

/// An AnimationFrames row.
class TSAnimationFrame : public TZorObjRef
{
  public:
    TSAnimationFrame() = default;
    explicit TSAnimationFrame(const TZorObjRef& frame) : TZorObjRef(frame) {}
};

/// A Loadings row.
class TSLoading : public TZorObjRef
{
  public:
    TSLoading() = default;
    explicit TSLoading(const TZorObjRef& loading) : TZorObjRef(loading) {}
};

/// An Outfits row.
class TSOutfit : public TZorObjRef
{
  public:
    TSOutfit() = default;
    explicit TSOutfit(const TZorObjRef& outfit) : TZorObjRef(outfit) {}
};

/// A CommentSets row.
class TSCommentSet : public TZorObjRef
{
  public:
    TSCommentSet() = default;
    explicit TSCommentSet(const TZorObjRef& commentSet) : TZorObjRef(commentSet) {}
};

/// A CommentSetEntries row.
class TSCommentSetEntry : public TZorObjRef
{
  public:
    TSCommentSetEntry() = default;
    explicit TSCommentSetEntry(const TZorObjRef& entry) : TZorObjRef(entry) {}
};

/// A DialogParts row.
class TSDialogPart : public TZorObjRef
{
  public:
    TSDialogPart() = default;
    explicit TSDialogPart(const TZorObjRef& dialogPart) : TZorObjRef(dialogPart) {}
};

/// A Particles row.
class TSParticle : public TZorObjRef
{
  public:
    TSParticle() = default;
    explicit TSParticle(const TZorObjRef& particle) : TZorObjRef(particle) {}
};

/// A ParticleContainers row.
class TSParticleContainer : public TZorObjRef
{
  public:
    TSParticleContainer() = default;
    explicit TSParticleContainer(const TZorObjRef& container) : TZorObjRef(container) {}
};

/// A Languages row.
class TSLanguage : public TZorObjRef
{
  public:
    TSLanguage() = default;
    explicit TSLanguage(const TZorObjRef& language) : TZorObjRef(language) {}
};

/// A TextLanguages row.
class TSTextLanguage : public TZorObjRef
{
  public:
    TSTextLanguage() = default;
    explicit TSTextLanguage(const TZorObjRef& textLanguage) : TZorObjRef(textLanguage) {}
};

/// An InterfaceClasses row.
class TSInterfaceClass : public TZorObjRef
{
  public:
    TSInterfaceClass() = default;
    explicit TSInterfaceClass(const TZorObjRef& interfaceClass) : TZorObjRef(interfaceClass) {}
};

/// A Scripts row.
class TSScript : public TZorObjRef
{
  public:
    TSScript() = default;
    explicit TSScript(const TZorObjRef& script) : TZorObjRef(script) {}
};

/// A ScriptVariables row.
class TSScriptVariable : public TZorObjRef
{
  public:
    TSScriptVariable() = default;
    explicit TSScriptVariable(const TZorObjRef& variable) : TZorObjRef(variable) {}
};

/// A WaySystems row.
class TSWaySystem : public TZorObjRef
{
  public:
    TSWaySystem() = default;
    explicit TSWaySystem(const TZorObjRef& waySystem) : TZorObjRef(waySystem) {}
};

/// An ActionAreas row.
class TSActionArea : public TZorObjRef
{
  public:
    TSActionArea() = default;
    explicit TSActionArea(const TZorObjRef& area) : TZorObjRef(area) {}
};

/// An AreaActions row.
class TSAreaAction : public TZorObjRef
{
  public:
    TSAreaAction() = default;
    explicit TSAreaAction(const TZorObjRef& areaAction) : TZorObjRef(areaAction) {}
};

/// An Events row.
class TSEvent : public TZorObjRef
{
  public:
    TSEvent() = default;
    explicit TSEvent(const TZorObjRef& event) : TZorObjRef(event) {}
};

/// A Models row.
class TSModel : public TZorObjRef
{
  public:
    TSModel() = default;
    explicit TSModel(const TZorObjRef& model) : TZorObjRef(model) {}
};

/// A Shaders row.
class TSShader : public TZorObjRef
{
  public:
    TSShader() = default;
    explicit TSShader(const TZorObjRef& shader) : TZorObjRef(shader) {}
};

/// An AudioBusses row.
class TSAudioBus : public TZorObjRef
{
  public:
    TSAudioBus() = default;
    explicit TSAudioBus(const TZorObjRef& bus) : TZorObjRef(bus) {}
};
