#pragma once
// The state of one Execute call that the command cases (actionExecute.cpp, actionParts.cpp)
// share with the interpreter's loop. Internal to the action module.

#include <cstdint>

#include "datastruct/gloamcrestobject.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

/// A new handle on a part's link; empty when unset.
inline TZorObjRef Link(const TGloamcrestObject& part, int field)
{
    return TZorObjRef(part.GetLink(field));
}

/// The clock reading the per-frame run compares waiting pauses with. Read by the first pause
/// that needs it and kept while only pauses run, so a thousand waiting actions cost one clock
/// read a frame; any other part, which may take time or run foreign code, drops it.
struct TActionPassTime {
    bool inPass = false;
    bool held = false;
    int64_t now = 0;
};

inline TActionPassTime& ActionPassTime()
{
    static TActionPassTime s_passTime;
    return s_passTime;
}

/// Marks the per-frame run for its lifetime; nested runs restore the outer state.
class TActionPassScope
{
  public:
    TActionPassScope() : m_outer(ActionPassTime().inPass)
    {
        ActionPassTime().inPass = true;
        ActionPassTime().held = false;
    }
    ~TActionPassScope()
    {
        ActionPassTime().inPass = m_outer;
        ActionPassTime().held = false;
    }
    TActionPassScope(const TActionPassScope&) = delete;
    TActionPassScope& operator=(const TActionPassScope&) = delete;

  private:
    bool m_outer;
};

/// The links and numbers most command cases read, in their order on the part.
struct TPartArgs {
    explicit TPartArgs(const TGloamcrestObject& part)
        : link(Link(part, XmlId::ActionPartLink)), altLink(Link(part, XmlId::ActionPartAltLink)),
          value(part.GetInt(XmlId::ActionPartInt)), alt(part.GetInt(XmlId::ActionPartAltInt)),
          alt2(part.GetInt(XmlId::ActionPartAltInt2))
    {
    }
    TZorObjRef link;
    TZorObjRef altLink;
    int value;
    int alt;
    int alt2;
};

/// The state of one Execute call that the command cases share with the loop.
struct TGAction::TPartRun {
    TPartRun(const TZorObjList& parts_, bool skip_, TSkipOutcome* outcome_)
        : parts(parts_), skip(skip_), outcome(outcome_)
    {
    }
    /// The Game row, fetched when a case first needs it.
    const TZorObjRef& Game()
    {
        if (!gameFetched) {
            game = GameRow();
            gameFetched = true;
        }
        return game;
    }

    const TZorObjList& parts;
    bool skip;
    TSkipOutcome* outcome;
    size_t position = 0;
    /// Mirrors of the row's part index and skip depth; reloaded after a case that runs
    /// foreign code (scripts, other actions), which may write the row.
    int index = 0;
    int depth = 0;
    bool wait = false;
    bool noAdvance = false;
    bool reload = false;
    /// A dialog was ended in this call (read by the dialog commands).
    bool dialogEnded = false;

  private:
    TZorObjRef game;
    bool gameFetched = false;
};
