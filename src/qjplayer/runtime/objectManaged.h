#pragma once
// Scene objects: one Objects row placed on a scene. TMObject shows the row's sprite picture or
// its animation with a visibility; TGObject is the scene object proper (offset, sort line,
// parallax scroll factors, particle system, built-in or from a script description, snoop
// animation, tint by the scene's brightness);
// THObject follows the row's fields and the variable conditions that switch it on and off.
// Main thread.

#include <cstdint>
#include <memory>

#include "baselib/stopwatch.h"
#include "datastruct/eventhandler.h"
#include "graphicslib/picture.h"
#include "qjcommon/sceneParticles.h"
#include "qjplayer/runtime/managedObject.h"

class TParticles;

class TMObject : public TManagedObject
{
  public:
    /// showObjectAnimation: the object shows its ObjectAnimation when it becomes active (always
    /// when the row has no sprite).
    TMObject(const TZorObjRef& data, bool showObjectAnimation);
    ~TMObject() override;

    void SetActive(bool on) override;
    wxString GetDisplayName() const override;
    /// Writes the visibility x 100 to ObjectVisibility without notifying.
    void SaveVisibility() override;
    void GetActions(TZorObjList& out) const override;

    TPictureIO& GetObjectPicture() { return m_picture; }

  protected:
    TPictureIO m_picture;
    wxPoint m_spritePosition;
    bool m_bShowObjectAnimation = true;
};

class TGObject : public TMObject
{
  public:
    explicit TGObject(const TZorObjRef& data);
    ~TGObject() override;

    TGAnimation* RemoveAnimation(TGAnimation* animation) override;
    /// Hit only when the filter allows objects.
    bool HitTest(wxPoint p, const THitFilter& filter) override;
    bool IsWalkable() override;
    void TurnCharacterTowards(const TZorObjRef& character) override;
    wxPoint GetPosition() const override;
    int GetSortY() const override;
    void SetActive(bool on) override;
    void Render() override;
    void RenderOverlay() override;
    void ShowSnoopAnimation(bool on) override;

    bool Scrolls() const { return m_bScrolls; }
    bool HasParticles() const { return m_bHasParticles; }
    TGParticleSystem& GetParticleSystem() { return m_particleSystem; }
    /// The particle system a script description made for the object, or null.
    TParticles* GetScriptParticles() const { return m_pScriptParticles.get(); }
    TGAnimation* GetSnoopAnimation() const { return m_pSnoopAnimation; }

    /// ObjectConditionNegate differs from the evaluation of ObjectCondition (empty: true).
    static bool IsSwitchedOn(const TZorObjRef& row);

  protected:
    /// Reads both scroll factors (a negative one is stored back as 0) and hands them on.
    void ReadScrollFactors(bool writeBack);
    /// The picture's draw parameters from the row.
    void ReadDrawParameters();

    bool m_bScrolls = false;
    int m_scrollFactorX = 0;
    int m_scrollFactorY = 0;
    bool m_bHasParticles = false;
    /// Counts the switches asked for, so that a switch learns of one asked for inside its scripts.
    uint32_t m_activationRequests = 0;
    TGParticleSystem m_particleSystem;
    std::unique_ptr<TParticles> m_pScriptParticles;
    TStopWatch m_particleClock;
    TGAnimation* m_pSnoopAnimation = nullptr;
    int m_nMatrixId = 0;
};

class THObject final : public TGObject, public TEventHandlerInterface
{
  public:
    explicit THObject(const TZorObjRef& data);
    ~THObject() override;
    using TGObject::HandleEvent;
    /// The field handler of the object row and of the variable conditions it listens to.
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
    /// Listens to the variable conditions under condition, each once (TSCondition::
    /// CollectVariables); path holds the combined conditions above it.
    void ListenToCondition(const TZorObjRef& condition, TZorObjList& path);
    void StopListening();
    const TZorObjList& GetListenedConditions() const { return m_conditions; }

  private:
    TZorObjList m_conditions;
};

/// Tint of the game's current scene's brightness factor: white at exactly 1, else opaque grey.
int32_t BrightnessTint(float brightness);
