#include "qjplayer/runtime/objectManaged.h"

#include <algorithm>
#include <cmath>

#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/paintControl.h"
#include "qjcommon/geometry.h"
#include "qjcommon/particleHaduken.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/scripting/scriptParticles.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/condition.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

int32_t BrightnessTint(float brightness)
{
    if (brightness == 1.0f)
        return -1;
    // A run-time scene's unset brightness (-1) and a row's any number reach here unclamped: the
    // product stops at the int range's ends before it is converted.
    const uint32_t v = static_cast<uint32_t>(TruncateToInt(static_cast<double>(brightness) * 255.0)) & 0xFF;
    return static_cast<int32_t>(0xFF000000u | (v << 16) | (v << 8) | v);
}

namespace
{

/// The game control's current scene (its scroll position), or null.
TPaintControl* CurrentPaintScene()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetSceneControl().GetCurrentScene() : nullptr;
}

/// The brightness of the current scene, 1 without one.
float CurrentBrightness()
{
    const auto* scene = dynamic_cast<TGScene*>(CurrentPaintScene());
    return scene ? scene->GetBrightness() : 1.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// TMObject

TMObject::TMObject(const TZorObjRef& data, bool showObjectAnimation) : TManagedObject(data)
{
    const TSprite& sprite = GetLink(XmlId::ObjectSprite).GetSprite(XmlId::SpriteSprite);
    m_picture.Assign(sprite);
    m_spritePosition = sprite.GetPosition();
    SetPicture(&m_picture);
    m_bActive = false;
    m_pAnimation = nullptr;
    m_bShowObjectAnimation = showObjectAnimation || GetLink(XmlId::ObjectSprite).IsEmpty();
    m_visibility = static_cast<float>(std::clamp(GetInt(XmlId::ObjectVisibility), 0, 100)) / 100.0f;
    SetVisibility(GetInt(XmlId::ObjectDestVisibility), GetInt(XmlId::ObjectTimeToDestVisibility));
}

TMObject::~TMObject()
{
    SetPicture(nullptr);
}

void TMObject::SetActive(bool on)
{
    if (on == m_bActive)
        return;
    if (on) {
        QJ_ASSERT(m_pAnimation == nullptr);
        HideCurrentAnimation();
        m_bActive = true;
        const TZorObjRef animation = m_bShowObjectAnimation ? GetLink(XmlId::ObjectAnimation) : TZorObjRef();
        if (!animation.IsEmpty() && HasLinkTo(XmlId::ObjectAnimations, animation))
            ShowOwnAnimation(animation);
        return;
    }
    // Stored before the animation is hidden: its stopped handler may switch the object on again,
    // which must find it off rather than be lost to this switch.
    m_bActive = false;
    const std::weak_ptr<const void> life = WatchLife();
    HideCurrentAnimation();
    if (life.expired() || m_bActive)
        return;
    m_picture.ReleaseTexture();
}

wxString TMObject::GetDisplayName() const
{
    return TSTextRef(GetLink(XmlId::ObjectName)).GetText();
}

void TMObject::SaveVisibility()
{
    SetInt(XmlId::ObjectVisibility, static_cast<int>(m_visibility * 100.0f), eWriteSilent);
}

void TMObject::GetActions(TZorObjList& out) const
{
    GetLinksSorted(XmlId::ObjectActions, out);
}

// ---------------------------------------------------------------------------
// TGObject

TGObject::TGObject(const TZorObjRef& data) : TMObject(data, true)
{
    std::vector<wxPoint> border;
    GetPoints(XmlId::ObjectPolygon, border);
    SetPolygon(border);
    const wxPoint& position = GetPoint(XmlId::ObjectPosition);
    SetPosition(position.x, position.y);
    SetSortY(GetInt(XmlId::ObjectCenter));
    ReadScrollFactors(false);
    ReadDrawParameters();
    m_bHasParticles = !GetLink(XmlId::ObjectParticleSystem).IsEmpty();
    SetActive(IsSwitchedOn(*this));
}

TGObject::~TGObject()
{
    ShowSnoopAnimation(false);
}

bool TGObject::IsSwitchedOn(const TZorObjRef& row)
{
    // An empty condition counts as true.
    return TSCondition(row.GetLink(XmlId::ObjectCondition)).Evaluate() != row.GetBool(XmlId::ObjectConditionNegate);
}

void TGObject::ReadScrollFactors(bool writeBack)
{
    int x = GetInt(XmlId::ObjectScrollFactorX), y = GetInt(XmlId::ObjectScrollFactorY);
    if (writeBack) {
        if (x < 0) {
            x = 0;
            SetInt(XmlId::ObjectScrollFactorX, 0, eWriteSilent);
        }
        if (y < 0) {
            y = 0;
            SetInt(XmlId::ObjectScrollFactorY, 0, eWriteSilent);
        }
    }
    m_bScrolls = x != 100 || y != 100;
    // The factors are any int of the game file: the offsets from 100 saturate.
    m_scrollFactorX = ClampToInt(int64_t{x} - 100);
    m_scrollFactorY = ClampToInt(int64_t{y} - 100);
    m_picture.SetScrollFactor(m_scrollFactorX, m_scrollFactorY);
    // Also back to 0/0 when the object no longer scrolls: the animation keeps what it was given.
    if (m_pAnimation)
        m_pAnimation->SetScrollFactor(m_scrollFactorX, m_scrollFactorY);
}

void TGObject::ReadDrawParameters()
{
    // The row holds degrees; the renderer turns by radians.
    m_picture.m_fRotation = GetFloat(XmlId::ObjectRotation) * static_cast<float>(M_PI / 180.0);
    m_picture.m_rotationCentre = GetPoint(XmlId::ObjectRotationCenter);
    m_picture.m_fScaleX = GetFloat(XmlId::ObjectScaleX);
    m_picture.m_fScaleY = GetFloat(XmlId::ObjectScaleY);
    m_nMatrixId = GetInt(XmlId::ObjectMatrixId);
    m_picture.m_bTransformable = m_nMatrixId != 0;
    m_picture.m_nShader = GetInt(XmlId::ObjectShaderSet);
}

TGAnimation* TGObject::RemoveAnimation(TGAnimation* animation)
{
    // The snoop animation of this object's row is attached as well (a scene entered again attaches
    // every animation running for its objects' rows): both forget it.
    if (animation && animation == m_pSnoopAnimation)
        m_pSnoopAnimation = nullptr;
    return TMObject::RemoveAnimation(animation);
}

bool TGObject::HitTest(wxPoint p, const THitFilter& filter)
{
    if (!filter.m_bObjects)
        return false;
    p -= GetPoint(XmlId::ObjectOffset);
    TPaintControl* scene = CurrentPaintScene();
    const wxPoint scroll = scene ? scene->GetScrollPosition() : wxPoint(0, 0);
    if (wxPoint mapped = p - scroll; m_nMatrixId != 0 && MapByInverseMatrix(mapped))
        p = mapped + scroll;
    if (m_bScrolls) {
        // A game file's factor can be any int: the shift is taken in 64 bits and the point saturates.
        p.x = ClampToInt(int64_t{p.x} + int64_t{m_scrollFactorX} * scroll.x / 100);
        p.y = ClampToInt(int64_t{p.y} + int64_t{scroll.y} * m_scrollFactorY / 100);
    }
    return ContainsPoint(p);
}

bool TGObject::IsWalkable()
{
    return GetBool(XmlId::ObjectIsWalkable);
}

void TGObject::TurnCharacterTowards(const TZorObjRef& character)
{
    const int direction = GetInt(XmlId::ObjectDirection);
    if (direction != -1)
        character.SetInt(XmlId::CharacterDirection, direction, eWriteOnChange);
}

wxPoint TGObject::GetPosition() const
{
    return TManagedObject::GetPosition() + GetPoint(XmlId::ObjectOffset);
}

int TGObject::GetSortY() const
{
    return ClampToInt(int64_t{GetPoint(XmlId::ObjectOffset).y} + GetInt(XmlId::ObjectCenter));
}

void TGObject::SetActive(bool on)
{
    // Counted before the early return: a script run below may switch the object back to the state
    // it still shows, and that word must not be lost to the switch in progress.
    const uint32_t request = ++m_activationRequests;
    if (on == m_bActive)
        return;
    const TZorObjRef particles = GetLink(XmlId::ObjectParticleSystem);
    const wxString settings =
        on && m_bHasParticles ? particles.GetString(XmlId::ParticleContainerSettings) : wxString();
    // The scripts run below may delete this object (enter its scene anew): then nothing of it is
    // touched any more.
    const std::weak_ptr<const void> life = WatchLife();
    if (!settings.empty()) {
        // A container with a description text gets its system from the scripts; the one of an
        // earlier activation goes.
        m_pScriptParticles.reset();
        std::unique_ptr<TParticles> built =
            TakeScriptParticles(settings.ToUTF8(), particles.GetName().c_str());
        if (life.expired())
            return;
        m_pScriptParticles = std::move(built);
        // The script switched the object again while it built the system: its last switch stands.
        if (request != m_activationRequests)
            return;
    } else if (on && m_bHasParticles) {
        m_particleSystem.Clear();
        wxPoint resolution(0, 0);
        if (TGameControl* control = GetGameControl())
            if (TGloamcrestGame* game = control->GetGame())
                resolution = game->GetMainObject().GetPoint(XmlId::GameWindowResolution);
        m_particleSystem.Load(particles, resolution.x, resolution.y);
        m_particleClock.Start();
    }
    TMObject::SetActive(on);
    if (life.expired())
        return;
    if (m_pAnimation && m_bScrolls)
        m_pAnimation->SetScrollFactor(m_scrollFactorX, m_scrollFactorY);
}

void TGObject::Render()
{
    SetTint(BrightnessTint(CurrentBrightness()));
    const TMatrix1Off untransformed(m_nMatrixId == 0);
    int shader = GetInt(XmlId::ObjectShaderSet);
    if (shader == -1 && ScriptGraphicsValues().defaultShader != 0)
        shader = ScriptGraphicsValues().defaultShader;
    m_picture.m_nShader = shader;
    RunShaderCallback(shader, *this);
    TManagedObject::Render();
    if (!m_bActive || !m_bHasParticles)
        return;
    if (m_pScriptParticles) {
        // Moved with the scene by the object's own scroll factors.
        const TPaintControl* scene = CurrentPaintScene();
        const float sx = scene ? scene->GetScrollX() : 0.0f, sy = scene ? scene->GetScrollY() : 0.0f;
        StepAndDrawScriptParticles(*m_pScriptParticles, -(static_cast<float>(m_scrollFactorX + 100) * sx / 100.0f),
                                   -(static_cast<float>(m_scrollFactorY + 100) * sy / 100.0f));
        return;
    }
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    StepParticleSystem(m_particleSystem, m_particleClock);
    TPaintControl* scene = CurrentPaintScene();
    const wxPoint scroll = scene ? scene->GetScrollPosition() : wxPoint(0, 0);
    m_particleSystem.m_fScrollX = static_cast<float>(scroll.x);
    m_particleSystem.m_fScrollY = static_cast<float>(-scroll.y);
    renderer->DrawParticleSystems(m_particleSystem, 0);
}

void TGObject::RenderOverlay()
{
    if (!m_bActive || !m_pSnoopAnimation || !m_pSnoopAnimation->IsFrameIndexValid())
        return;
    wxPoint position = GetPoint(XmlId::ObjectSnoopAnimationPos);
    TPaintControl* scene = CurrentPaintScene();
    const wxPoint scroll = scene ? scene->GetScrollPosition() : wxPoint(0, 0);
    const std::vector<float>& matrix = ScriptGraphicsValues().matrix1;
    if (m_nMatrixId != 0 && matrix.size() == 9) {
        // The overlay is drawn outside the transform, so its centre is moved through it here.
        m_pSnoopAnimation->LoadCurrentFrame();
        if (TPictureIO* picture = m_pSnoopAnimation->GetCurrentPicture()) {
            const wxPoint half(picture->GetWidth() / 2, picture->GetHeight() / 2);
            position = scroll + MapByMatrix(matrix, position + half - scroll) - half;
        }
    }
    if (m_bScrolls) {
        position.x = ClampToInt(int64_t{position.x} + int64_t{m_scrollFactorX} * scroll.x / -100);
        position.y = ClampToInt(int64_t{position.y} + int64_t{scroll.y} * m_scrollFactorY / -100);
    }
    const auto* current = dynamic_cast<TGScene*>(scene);
    const float snoop = current ? current->GetSnoopValue() : 1.0f;
    const TMatrix1Off untransformed(true);
    m_pSnoopAnimation->SetPosition(position, -1);
    m_pSnoopAnimation->DrawUnlit(snoop, -1);
}

void TGObject::ShowSnoopAnimation(bool on)
{
    if (on) {
        const TZorObjRef snoop = GetLink(XmlId::ObjectSnoopAnimation);
        if (!snoop.IsEmpty() && !m_pSnoopAnimation)
            m_pSnoopAnimation = ShowAnimation(snoop, this, false, 100.0f);
        return;
    }
    TGAnimation* running = m_pSnoopAnimation;
    m_pSnoopAnimation = nullptr;
    if (running)
        HideForThisOwner(running);
}

// ---------------------------------------------------------------------------
// THObject

THObject::THObject(const TZorObjRef& data) : TGObject(data)
{
    if (IsEmpty())
        return;
    AddEventHandler(this, 1);
    const TZorObjRef condition = GetLink(XmlId::ObjectCondition);
    if (!condition.IsEmpty()) {
        TZorObjList path;
        ListenToCondition(condition, path);
    }
    // The switch made while the object was built ran the particle script, which may have changed
    // the condition before anything listened: the condition as it is now decides.
    SetActive(IsSwitchedOn(*this));
}

THObject::~THObject()
{
    if (!IsEmpty())
        RemoveEventHandler(this);
    StopListening();
}

void THObject::ListenToCondition(const TZorObjRef& condition, TZorObjList& path)
{
    const size_t before = m_conditions.size();
    TSCondition(condition).CollectVariables(path, m_conditions);
    for (size_t i = before; i < m_conditions.size(); ++i)
        TZorObjRef(m_conditions[i]).AddEventHandler(this, 1);
}

void THObject::StopListening()
{
    for (TGloamcrestObject* entry : m_conditions)
        TZorObjRef(entry).RemoveEventHandler(this);
    m_conditions.Clear();
}

void THObject::HandleEvent(int kind, int fieldId, TGloamcrestObject* linked)
{
    (void)kind, (void)linked;
    switch (fieldId) {
    case XmlId::ObjectCondition: {
        StopListening();
        const TZorObjRef condition = GetLink(XmlId::ObjectCondition);
        if (!condition.IsEmpty()) {
            TZorObjList path;
            ListenToCondition(condition, path);
        }
        break;
    }
    case XmlId::ConditionValue:
        SetActive(IsSwitchedOn(*this));
        // The object may have appeared or gone under the resting mouse: the hit test and the
        // action text are made anew.
        if (TGameControl* control = GetGameControl())
            control->RepeatMouseMove();
        break;
    case XmlId::ObjectPosition: {
        const wxPoint& position = GetPoint(XmlId::ObjectPosition);
        SetPosition(position.x, position.y);
        break;
    }
    case XmlId::ObjectScrollFactorX:
    case XmlId::ObjectScrollFactorY:
        ReadScrollFactors(true);
        break;
    case XmlId::ObjectVisibility:
        SetVisibility(GetInt(XmlId::ObjectVisibility), 0);
        break;
    case XmlId::ObjectDestVisibility:
        SetVisibility(GetInt(XmlId::ObjectDestVisibility), GetInt(XmlId::ObjectTimeToDestVisibility));
        break;
    case XmlId::ObjectOffset:
        m_picture.SetPosition(m_spritePosition + GetPoint(XmlId::ObjectOffset), -1.0f);
        break;
    case XmlId::ObjectRotation:
    case XmlId::ObjectRotationCenter:
    case XmlId::ObjectMatrixId:
    case XmlId::ObjectScaleX:
    case XmlId::ObjectScaleY:
        ReadDrawParameters();
        break;
    case XmlId::ObjectScale: {
        const float scale = GetFloat(XmlId::ObjectScale);
        SetFloat(XmlId::ObjectScaleX, scale, eWriteOnChange);
        SetFloat(XmlId::ObjectScaleY, scale, eWriteOnChange);
        break;
    }
    default:
        break;
    }
}
