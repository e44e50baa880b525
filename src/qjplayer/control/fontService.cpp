/*
 * Forwards text measuring and drawing to the owned font manager, whose two output integers become
 * one wxSize for callers.
 */
#include "qjplayer/control/fontService.h"

wxSize TFontService::GetTextSize(const wxString& text)
{
    int width = 0, height = 0;
    m_manager.GetTextSize(text, width, height);
    return {width, height};
}

void TFontService::DrawText(const wxString& text, const wxPoint& position, const wxRect* /*rect*/,
                            float alpha)
{
    m_manager.DrawText(text, eAlignLeft, position, alpha);
}
