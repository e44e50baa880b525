/*
 * Loads a normal and a disabled picture from UTF-8 paths, sets the component's size limits to the
 * normal picture plus paddings, and draws one of the two over the styled face. Each paint chooses
 * the picture again from the enabled state and from what has loaded; the last choice is the normal
 * picture drawn through a grey program kept in the renderer's shader list. The position of that
 * program is remembered for the whole process, so it is checked against the current renderer
 * before it is used for drawing.
 */
#include "guilib/bitmap.h"

#include "baselib/log.h"
#include "baselib/sprite.h"
#include "baselib/wxfile.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/picture.h"

namespace
{

/// The grey program lives in the renderer's script-shader list; made once per renderer.
struct BitmapGrayscaleShader {
    // Neither pointer is dereferenced through this record; they are only compared, to tell whether
    // the remembered position still holds.
    const TGraphicsOGL* renderer = nullptr;
    const TShader* program = nullptr;
    int index = 0;
};

BitmapGrayscaleShader& BitmapGrayscale()
{
    static BitmapGrayscaleShader s_shader;
    return s_shader;
}

/// The 1-based position of the grey program, made on first use; -1 when the renderer has no shader list.
int BitmapGrayscaleIndex(TGraphicsInterface* renderer)
{
    // A null renderer fails the cast as well and gives -1.
    auto* gl = dynamic_cast<TGraphicsOGL*>(renderer);
    if (!gl)
        return -1;
    BitmapGrayscaleShader& shader = BitmapGrayscale();
    // The third test compares the program itself, so the position is not reused when the list
    // holds something else there.
    if (shader.renderer == gl && shader.index > 0 && gl->GetScriptShader(shader.index) == shader.program)
        return shader.index;
    std::unique_ptr<TShader> program(gl->GetSubSystem()->CreateShader());
    if (!program)
        return -1;
    shader.renderer = gl;
    // The raw pointer must be taken before the move, which leaves the unique_ptr empty.
    shader.program = program.get();
    shader.index = gl->AddScriptShader(std::move(program));
    if (TShader* added = gl->GetScriptShader(shader.index))
        added->Load("textured_grayscale.bin");
    return shader.index;
}

std::unique_ptr<TSprite> BitmapSpriteFor(const std::string& utf8Path)
{
    wxString path;
    AssignUTF8(path, utf8Path.c_str());
    return std::make_unique<TSprite>(wxFileName(path).GetFullPath());
}

} // namespace

Bitmap::Bitmap() : Component("bitmap") {}

Bitmap::Bitmap(int) : Component("bitmap") {}

Bitmap::Bitmap(const std::string& normalPath, const std::string& disabledPath) : Component("bitmap")
{
    SetPictures(normalPath, disabledPath);
}

Bitmap::~Bitmap() = default;

int Bitmap::GetGrayscaleShaderIndex()
{
    // Only reads the record; it does not make the program.
    return BitmapGrayscale().index;
}

void Bitmap::SetPictures(const std::string& normalPath, const std::string& disabledPath)
{
    m_normalSprite.reset();
    m_normalPicture.reset();
    m_disabledSprite.reset();
    m_disabledPicture.reset();

    m_disabledSprite = BitmapSpriteFor(disabledPath);
    m_disabledPicture = std::make_unique<TPictureIO>();
    m_disabledPicture->Assign(*m_disabledSprite);
    m_normalSprite = BitmapSpriteFor(normalPath);
    m_normalPicture = std::make_unique<TPictureIO>();
    m_normalPicture->Assign(*m_normalSprite);

    // The wait comes before the size is read from the picture. A failed load is logged, and the
    // size is taken all the same.
    if (!m_normalPicture->WaitForPreload(false) && GetLogLevel() >= 0)
        LogMessageUTF8(u"couldn't load %s", normalPath.c_str());
    m_pictureWidth = float(m_normalPicture->GetWidth());
    m_pictureHeight = float(m_normalPicture->GetHeight());
    FitToPicture();
}

void Bitmap::FitToPicture()
{
    // Equal limits pin the size: a 32 wide picture with paddings of 4 on both sides gives 40 for
    // minimum and maximum.
    m_minSize.x = m_maxSize.x = m_paddingLeft + m_pictureWidth + m_paddingRight;
    m_minSize.y = m_maxSize.y = m_paddingTop + m_pictureHeight + m_paddingBottom;
}

void Bitmap::UpdateSize()
{
    FitToPicture();
}

bool Bitmap::HandleEvent(Event* event)
{
    // An event consumed by a listener reaches neither the tooltip nor the click signal.
    if (Component::HandleEvent(event))
        return true;
    HandleTooltipEvent(event);
    if (!IsEnabled())
        return true;
    if (event->m_type == eMouseEnter || event->m_type == eMouseLeave)
        Invalidate();
    else if (event->m_type == eMouseReleased)
        m_clicked.Emit(this);
    return true;
}

void Bitmap::Paint()
{
    // m_enabledWhen must be set whenever the flag is, as calling an empty std::function throws. It
    // runs before the state is read below, which also depends on the ancestors.
    if (m_useEnabledWhen)
        SetEnabled(m_enabledWhen());
    UpdateTooltip();
    const bool enabled = IsEnabled();
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, enabled, IsHovered(), m_down);
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer || !m_normalPicture)
        return;

    TSpriteDraw draw;
    // Source and destination have the same size, so the picture is not scaled when the component
    // is larger.
    draw.source = wxRect(int(m_sourceX), int(m_sourceY), int(m_pictureWidth), int(m_pictureHeight));
    draw.destination = {g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop, m_pictureWidth, m_pictureHeight};
    draw.alpha = m_opacity;
    draw.colour = 0xFFFFFF;
    // Stays null when no suitable picture has loaded; then only the face shows.
    TPictureIO* picture = nullptr;
    if (enabled) {
        if (m_normalPicture->WaitForPreload(false))
            picture = m_normalPicture.get();
    } else if (m_disabledPicture && m_disabledPicture->WaitForPreload(false)) {
        picture = m_disabledPicture.get();
    } else if (m_normalPicture->WaitForPreload(false)) {
        picture = m_normalPicture.get();
        // An opacity of 0.8 becomes 0.4 here.
        draw.alpha = m_opacity * 0.5f;
        draw.shader = BitmapGrayscaleIndex(renderer);
    }
    if (picture)
        renderer->DrawSprite(picture->GetSprite(), draw);
}

Viewport::Viewport() : Component("paintbox") {}

Viewport::~Viewport() = default;

void Viewport::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, IsEnabled(), IsHovered(), false);
    if (m_paintCallback)
        m_paintCallback(this);
}
