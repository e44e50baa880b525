#pragma once
// The base of everything the game draws in a scene or on an interface and the mouse can hit:
// one project row tied to a position, a sort value, a polygon border with its bounding
// rectangle, a picture or a current running animation, further attached animations, a text
// shown with it and a visibility that can fade. Scenes, interfaces, the game control and the
// action parts reach every kind of object through the virtual operations here. Main thread.

#include <vector>

#include "baselib/geometry.h"
#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/hitFilter.h"

class TPictureIO;
/// A running text (qjplayer/runtime/textGame.h): stepped and drawn with the object's alpha, and told to
/// forget its owner when the owner goes.
class TGText;

/// Told by a running text that it goes away.
class TTextOwner
{
  public:
    virtual ~TTextOwner() = default;
    virtual TGText* TextRemoved(TGText* text) = 0;
};

/// One mouse interaction handed to a managed object.
struct TObjectEvent {
    int kind = 0;
    TZorObjRef command;
    TZorObjRef item;
    bool itemPicked = false;
    TZorObjRef character;
};

/// What the action matching reports to FinishEvent.
struct TObjectEventResult {
    /// ActionExecutionType of the last matching action.
    int32_t matchedType = 0;
    /// A matching action was added to the running actions.
    bool executed = false;
    /// A matching action needs the character at the object first.
    bool walkFirstMatch = false;
    /// The object needs no walk or the character stands at it.
    bool atObject = false;
    /// When nothing executes, the character comments the command.
    bool comment = false;
    /// The event used a picked item.
    bool itemPicked = false;
    /// GameActiveCommand changed while the actions were matched.
    bool commandChanged = false;
    /// The match was made through an action whose fixture is the any-object.
    bool anyItemMatch = false;
    /// When nothing executes and the character is not at the object, it is sent there.
    bool walkToObject = false;
};

class TManagedObject : public TZorObjRef, public TAnimationOwner, public TTextOwner
{
  public:
    /// data: the row the object presents (empty for savegame slots and their areas).
    explicit TManagedObject(const TZorObjRef& data);
    ~TManagedObject() override;
    TManagedObject(const TManagedObject&) = delete;
    TManagedObject& operator=(const TManagedObject&) = delete;

    TGAnimation* RemoveAnimation(TGAnimation* animation) override;
    wxString GetName() const override;
    TObjId GetObjectId() const override;
    virtual void HandleEvent(const TObjectEvent& event);
    /// Whether the scene point hits the object; the filter is for the kinds that heed it.
    virtual bool HitTest(wxPoint p, const THitFilter& filter);
    virtual bool ContainsPoint(wxPoint p);
    virtual bool IsWalkable() { return false; }
    virtual bool IsCharacterAtObject(const TZorObjRef& character);
    virtual void TurnCharacterTowards(const TZorObjRef& character) { (void)character; }
    virtual void SendCharacterHere(TManagedObject* character, int kind);
    virtual wxPoint GetPosition() const { return wxPoint(m_x, m_y); }
    virtual int GetSortY() const { return m_sortY; }
    virtual void SetActive(bool on);
    virtual void SetHighlighted(bool on) { (void)on; }
    virtual void LoadPictures();
    virtual void Render();
    virtual void RenderOverlay() {}
    virtual void ShowSnoopAnimation(bool on) { (void)on; }
    virtual void ReleasePictures();
    virtual wxString GetDisplayName() const { return wxString(); }
    virtual void AttachAnimation(TGAnimation* animation);
    virtual void Update() {}
    virtual void SavePosition() {}
    virtual void NotifyContainer(const TObjectEvent& event) { (void)event; }
    virtual void FinishEvent(const TObjectEvent& event, TObjectEventResult& result);
    virtual void SaveVisibility() {}
    virtual int GetDirection() const { return -1; }
    virtual void GetActions(TZorObjList& out) const { (void)out; }
    virtual bool HandleInterfaceEvent(const TObjectEvent& event);

    /// Appends the execution types the event may satisfy and sets flags of the result.
    void BuildExecutionTypes(const TObjectEvent& event, std::vector<int32_t>& types,
                             TObjectEventResult& result);
    /// Matches the actions against the types in order; an immediate or at-object match starts.
    void MatchActions(const TZorObjList& actions, const std::vector<int32_t>& types,
                      const TObjectEvent& event, TObjectEventResult& result);

    TGText* TextRemoved(TGText* text) override;

    /// Fades to percent (clamped to 0..100) over durationMs; 0 sets it at once.
    void SetVisibility(int percent, int durationMs);
    float GetVisibility() const { return m_visibility; }
    const wxRect& GetRect() const { return m_rect; }
    /// The border as one point list split at (-10000, -10000); an illegal border is logged
    /// and kept as split.
    void SetPolygon(const std::vector<wxPoint>& points);
    const TPolygonList& GetPolygons() const { return m_polygons; }
    void SetText(TGText* text);
    TGText* GetText() const { return m_pText; }
    bool IsActive() const { return m_bActive; }
    /// Hides the current animation for this owner and every attached one.
    void HideAnimations();
    /// Hides the current animation; forgets the attached ones without telling them.
    void ClearAnimations();
    /// The fade step of Render.
    void StepVisibility();
    bool HasMovingAnimation() const;
    int GetSceneCounter() const { return m_sceneCounter; }
    void SetSceneCounter(int value) { m_sceneCounter = value; }
    void DecrementSceneCounter() { m_sceneCounter = m_sceneCounter > 0 ? m_sceneCounter - 1 : 0; }
    static bool CompareSortY(const TManagedObject* a, const TManagedObject* b)
    {
        return a->GetSortY() < b->GetSortY();
    }

    TGAnimation* GetCurrentAnimation() const { return m_pAnimation; }
    const std::vector<TGAnimation*>& GetAttachedAnimations() const { return m_attached; }
    TPictureIO* GetPicture() const { return m_pPicture; }
    void SetPicture(TPictureIO* picture) { m_pPicture = picture; }
    int32_t GetTint() const { return m_tint; }
    void SetTint(int32_t tint) { m_tint = tint; }
    void SetPosition(int x, int y)
    {
        m_x = x;
        m_y = y;
    }
    void SetSortY(int value) { m_sortY = value; }
    bool IsNoWalk() const { return m_bNoWalk; }
    bool IsSkipFinish() const { return m_bSkipFinish; }
    bool IsTryItem() const { return m_bTryItem; }
    TStopWatch& GetFadeStopWatch() { return m_fadeWatch; }

  protected:
    /// Whether the animation draws: a valid frame, a model animation or a skeletal one.
    static bool IsDrawable(const TGAnimation* animation);
    /// Forgets the current animation first, then hides it for this owner.
    void HideCurrentAnimation();
    /// Hides the animation for this owner, which forgets it in its attached list too: the
    /// animation no longer tells this owner when it goes.
    void HideForThisOwner(TGAnimation* animation);
    /// Shows the animation as the current one of this object, which is active already: the
    /// animation's start handler may switch the object again or delete it, and what the handler
    /// leaves stands. The caller touches nothing of the object when its life watch expired.
    void ShowOwnAnimation(const TZorObjRef& animation);

    int m_x = 0;
    int m_y = 0;
    int m_sortY = -1;
    bool m_bNoWalk = false;
    wxRect m_rect;
    bool m_bActive = true;
    TPictureIO* m_pPicture = nullptr;
    int32_t m_tint = -1;
    int m_sceneCounter = 0;
    bool m_bSkipFinish = false;
    bool m_bTryItem = true;
    TGAnimation* m_pAnimation = nullptr;
    std::vector<TGAnimation*> m_attached;
    TGText* m_pText = nullptr;
    float m_visibility = 1.0f;
    float m_fadeStart = 1.0f;
    float m_fadeTarget = 1.0f;
    int m_fadeDuration = 0;
    TStopWatch m_fadeWatch;
    TPolygonList m_polygons;
};

/// The Lua function called before every object is drawn (empty: none).
void SetObjectRenderHook(const wxString& name);
wxString GetObjectRenderHook();
