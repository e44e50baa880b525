#pragma once
// The scene-object kind of managed object: an Objects row shown as its sprite picture or its
// ObjectAnimation, with a visibility kept in ObjectVisibility. The base of the scene objects
// and of the run-time items. Main thread.

#include "graphicslib/picture.h"
#include "qjplayer/managedObject.h"

class TMObject : public TManagedObject
{
  public:
    /// showObjectAnimation: the object shows its ObjectAnimation when it becomes active (always
    /// when it has no sprite).
    TMObject(const TZorObjRef& data, bool showObjectAnimation);
    ~TMObject() override;

    /// On: shows the ObjectAnimation (when one of ObjectAnimations); off: hides it and releases
    /// the picture's texture.
    void SetActive(bool on) override;
    wxString GetDisplayName() const override;
    /// ObjectVisibility := visibility x 100, silently.
    void SaveVisibility() override;
    void GetActions(TZorObjList& out) const override;

    TPictureIO& GetOwnPicture() { return m_picture; }
    const wxPoint& GetSpritePosition() const { return m_spritePosition; }

  protected:
    TPictureIO m_picture;
    wxPoint m_spritePosition;
    bool m_bShowObjectAnimation = true;
};
