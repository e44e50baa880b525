#pragma once
// A model cache and model animation for tests of the animations: the animation has a set length
// and eight frames, records the time it is drawn at and renders into an empty picture; the
// cache records the models loaded and counts the animations made and given back. Installing
// the cache replaces the process-wide one until it is destroyed.

#include <string>
#include <vector>

#include "graphicslib/picture.h"
#include "qjcommon/canimation.h"

/// A model animation with a fixed length and frame count.
class TFakeModelAnimation : public TModelAnimation
{
  public:
    void Update(int) override {}
    void Draw(int timeMs, int, int&) override { drawnTimes.push_back(timeMs); }
    int GetDurationMs(int) const override { return duration; }
    double GetTicksPerSecond(double speed) const override { return speed > 0 ? speed : 25.0; }
    int GetFrameCount() const override { return 8; }
    int GetCurrentFrame() const override { return 0; }
    int GetPreviousFrame() const override { return 0; }
    TPictureIO* GetPicture() override { return &picture; }
    wxPoint GetOriginPosition() const override { return {0, 0}; }
    wxString GetFileName() const override { return u"hero.mdl"; }
    /// The model covers only the point opaque (within the rectangle it was asked with).
    bool HitTest(const wxPoint& point, const wxRect& pictureRect) const override
    {
        askedRect = pictureRect;
        return point == opaque;
    }
    /// The bounds are bounds moved by the rectangle's corner.
    wxRect GetScreenRect(const wxRect& pictureRect) const override
    {
        return wxRect(pictureRect.x + bounds.x, pictureRect.y + bounds.y, bounds.width, bounds.height);
    }
    /// Each fake animation has a model of its own, which never shows it before it starts.
    bool IsCurrent() const override { return current; }
    void MakeCurrent() override
    {
        current = true;
        ++madeCurrent;
    }

    int duration = 500;
    std::vector<int> drawnTimes;
    wxPoint opaque{-1, -1};
    wxRect bounds{0, 0, 0, 0};
    mutable wxRect askedRect;
    TPictureIO picture;
    bool current = false;
    int madeCurrent = 0;
};

class TFakeModelCache : public TModelCache
{
  public:
    TFakeModelCache() { SetInstance(this); }
    ~TFakeModelCache() override { SetInstance(nullptr); }
    bool LoadModel(const wxString& path, const std::vector<wxString>& textures, const TZorObjRef&) override
    {
        loaded.push_back(path.ToUTF8());
        loadedTextures = textures.size();
        return true;
    }
    TModelAnimation* NewAnimation(const wxString&, int) override
    {
        ++made;
        last = new TFakeModelAnimation;
        last->duration = duration;
        return last;
    }
    void ReleaseAnimation(TModelAnimation* animation) override
    {
        ++released;
        delete animation;
    }
    void PrepareModel(const wxString& path) override { prepared.push_back(path.ToUTF8()); }

    std::vector<std::string> loaded;
    std::vector<std::string> prepared;
    size_t loadedTextures = 0;
    int made = 0;
    /// The length of the animations made from now on, and the last one made.
    int duration = 500;
    TFakeModelAnimation* last = nullptr;
    int released = 0;
};
