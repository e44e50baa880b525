/*
 * Fills one table with the OpenGL entry points and can swap its contents for wrappers that record
 * each call. Callers go through s_gl, while s_plain keeps the loaded pointers, so a wrapper can
 * note the call in the installed log and then forward it. LoadGLFunctions has to succeed before
 * SetGLCallLog is used, because s_plain is filled only at its end.
 */
#include "graphicslib/glFunctions.h"

#include <SDL.h>

#include <type_traits>

namespace {

TGLFunctions s_gl;
TGLFunctions s_plain; // the loaded entry points while the recording wrappers are installed
TGLCallLog* s_pCallLog = nullptr;

// A pointer cannot be cast to double directly, so it goes through uintptr_t: a buffer offset of 12
// passed as a pointer is recorded as 12.0.
template <class T> double ArgValue(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<double>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<double>(value);
}

template <auto Member, class F> struct TRecordingCall;
// Being keyed on the table member, not just the signature, gives entry points of the same type
// separate s_name values and separate Call functions.
template <auto Member, class R, class... A> struct TRecordingCall<Member, R (*)(A...)> {
    static inline const char* s_name = nullptr;
    static R Call(A... args)
    {
        if (s_pCallLog)
            s_pCallLog->calls.push_back({s_name, {ArgValue(args)...}});
        return (s_plain.*Member)(args...);
    }
};

} // namespace

TGLFunctions& GL()
{
    return s_gl;
}

bool LoadGLFunctions(std::string& missing)
{
    // Loading overwrites any installed wrappers in s_gl, so the log is dropped with them.
    s_pCallLog = nullptr;
#define QJ_GL_LOAD(name)                                                                                             \
    s_gl.name = reinterpret_cast<decltype(&::name)>(SDL_GL_GetProcAddress(#name));                                  \
    if (!s_gl.name) {                                                                                                \
        missing = #name;                                                                                             \
        return false;                                                                                                \
    }
    QJ_GL_FUNCTIONS(QJ_GL_LOAD)
#undef QJ_GL_LOAD
    s_plain = s_gl;
    return true;
}

void SetGLCallLog(TGLCallLog* log)
{
    s_pCallLog = log;
    if (!log) {
        s_gl = s_plain;
        return;
    }
#define QJ_GL_RECORD(name)                                                                                           \
    using T_##name = TRecordingCall<&TGLFunctions::name, decltype(&::name)>;                                         \
    T_##name::s_name = #name;                                                                                        \
    s_gl.name = &T_##name::Call;
    QJ_GL_FUNCTIONS(QJ_GL_RECORD)
#undef QJ_GL_RECORD
}

int TGLCallLog::Count(const std::string& name) const
{
    int n = 0;
    for (const auto& call : calls)
        n += name == call.name;
    return n;
}

int TGLCallLog::CountPrefix(const std::string& prefix) const
{
    int n = 0;
    for (const auto& call : calls)
        n += std::string_view(call.name).starts_with(prefix);
    return n;
}
