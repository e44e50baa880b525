#include "qjcommon/scripting/luaCurl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Options are passed by number from the module's own tables, so the compile-time type checks of
// the option names do not apply.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

constexpr const char* kEasyMeta = "curlT";
constexpr const char* kMultiMeta = "curlmT";
constexpr const char* kClosedMessage = "attempt to use closed curl object";

/// How setopt reads an option's value.
enum eOptionKind { eOptNumber, eOptLarge, eOptBool, eOptString, eOptList, eOptData, eOptFunction };

/// What this libcurl makes of an option of the module's (7.43) numbering.
enum eOptionSupport {
    eSupported,
    eUnknownToLibrary, ///< removed since: setopt gives libcurl's unknown-option triple
    eIgnoredByLibrary, ///< accepted and ignored by libcurl: setopt returns true at once
};

struct TCurlOption {
    const char* name; ///< without the OPT_ prefix
    int number;
    eOptionKind kind;
    int slot = -1; ///< the string-list slot or the callback slot
    eOptionSupport support = eSupported;
};

enum eCallbackSlot { eSlotWrite, eSlotRead, eSlotProgress, eSlotHeader, eSlotIoctl, eSlotCount };
constexpr const char* kSlotNames[eSlotCount] = {"write", "read", "progress", "header", "I/O control"};
constexpr int kListCount = 10;

constexpr int kOptPostFields = 10015;
constexpr int kOptPostFieldSize = 60;
constexpr int kOptPostFieldSizeLarge = 30120;
constexpr int kOptHttpPost = 10024;

constexpr TCurlOption kOptions[] = {
    // numbers
    {"PORT", 3, eOptNumber},
    {"TIMEOUT", 13, eOptNumber},
    {"INFILESIZE", 14, eOptNumber},
    {"LOW_SPEED_LIMIT", 19, eOptNumber},
    {"LOW_SPEED_TIME", 20, eOptNumber},
    {"RESUME_FROM", 21, eOptNumber},
    {"SSLVERSION", 32, eOptNumber},
    {"TIMECONDITION", 33, eOptNumber},
    {"TIMEVALUE", 34, eOptNumber},
    {"NETRC", 51, eOptNumber},
    {"PROXYPORT", 59, eOptNumber},
    {"POSTFIELDSIZE", 60, eOptNumber},
    {"MAXREDIRS", 68, eOptNumber},
    {"MAXCONNECTS", 71, eOptNumber},
    {"CLOSEPOLICY", 72, eOptNumber, -1, eUnknownToLibrary},
    {"CONNECTTIMEOUT", 78, eOptNumber},
    {"SSL_VERIFYHOST", 81, eOptNumber},
    {"HTTP_VERSION", 84, eOptNumber},
    {"DNS_CACHE_TIMEOUT", 92, eOptNumber},
    {"BUFFERSIZE", 98, eOptNumber},
    {"PROXYTYPE", 101, eOptNumber},
    {"HTTPAUTH", 107, eOptNumber},
    {"PROXYAUTH", 111, eOptNumber},
    {"FTP_RESPONSE_TIMEOUT", 112, eOptNumber},
    {"IPRESOLVE", 113, eOptNumber},
    {"MAXFILESIZE", 114, eOptNumber},
    {"FTP_SSL", 119, eOptNumber},
    {"FTPSSLAUTH", 129, eOptNumber},
    {"INFILESIZE_LARGE", 30115, eOptLarge},
    {"RESUME_FROM_LARGE", 30116, eOptLarge},
    {"MAXFILESIZE_LARGE", 30117, eOptLarge},
    {"POSTFIELDSIZE_LARGE", 30120, eOptLarge},
    // booleans
    {"CRLF", 27, eOptBool},
    {"VERBOSE", 41, eOptBool},
    {"HEADER", 42, eOptBool},
    {"NOPROGRESS", 43, eOptBool},
    {"NOBODY", 44, eOptBool},
    {"FAILONERROR", 45, eOptBool},
    {"UPLOAD", 46, eOptBool},
    {"POST", 47, eOptBool},
    {"FTPLISTONLY", 48, eOptBool},
    {"FTPAPPEND", 50, eOptBool},
    {"FOLLOWLOCATION", 52, eOptBool},
    {"TRANSFERTEXT", 53, eOptBool},
    {"PUT", 54, eOptBool},
    {"AUTOREFERER", 58, eOptBool},
    {"HTTPPROXYTUNNEL", 61, eOptBool},
    {"SSL_VERIFYPEER", 64, eOptBool},
    {"FILETIME", 69, eOptBool},
    {"FRESH_CONNECT", 74, eOptBool},
    {"FORBID_REUSE", 75, eOptBool},
    {"HTTPGET", 80, eOptBool},
    {"FTP_USE_EPSV", 85, eOptBool},
    {"SSLENGINE_DEFAULT", 90, eOptBool},
    {"DNS_USE_GLOBAL_CACHE", 91, eOptBool, -1, eIgnoredByLibrary},
    {"COOKIESESSION", 96, eOptBool},
    {"NOSIGNAL", 99, eOptBool},
    {"UNRESTRICTED_AUTH", 105, eOptBool},
    {"FTP_USE_EPRT", 106, eOptBool},
    {"FTP_CREATE_MISSING_DIRS", 110, eOptBool},
    {"TCP_NODELAY", 121, eOptBool},
    // strings
    {"URL", 10002, eOptString},
    {"PROXY", 10004, eOptString},
    {"USERPWD", 10005, eOptString},
    {"PROXYUSERPWD", 10006, eOptString},
    {"RANGE", 10007, eOptString},
    {"POSTFIELDS", kOptPostFields, eOptString},
    {"REFERER", 10016, eOptString},
    {"FTPPORT", 10017, eOptString},
    {"USERAGENT", 10018, eOptString},
    {"COOKIE", 10022, eOptString},
    {"SSLCERT", 10025, eOptString},
    {"SSLKEYPASSWD", 10026, eOptString},
    {"COOKIEFILE", 10031, eOptString},
    {"CUSTOMREQUEST", 10036, eOptString},
    {"WRITEINFO", 10040, eOptString, -1, eUnknownToLibrary},
    {"INTERFACE", 10062, eOptString},
    {"KRB4LEVEL", 10063, eOptString},
    {"CAINFO", 10065, eOptString},
    {"RANDOM_FILE", 10076, eOptString, -1, eIgnoredByLibrary},
    {"EGDSOCKET", 10077, eOptString, -1, eIgnoredByLibrary},
    {"COOKIEJAR", 10082, eOptString},
    {"SSL_CIPHER_LIST", 10083, eOptString},
    {"SSLCERTTYPE", 10086, eOptString},
    {"SSLKEY", 10087, eOptString},
    {"SSLKEYTYPE", 10088, eOptString},
    {"SSLENGINE", 10089, eOptString},
    {"CAPATH", 10097, eOptString},
    {"ENCODING", 10102, eOptString},
    {"NETRC_FILE", 10118, eOptString},
    {"FTP_ACCOUNT", 10134, eOptString},
    {"SOURCE_USERPWD", -68613, eOptString, -1, eUnknownToLibrary},
    {"SOURCE_URL", -3335, eOptString, -1, eUnknownToLibrary},
    // string lists
    {"HTTPHEADER", 10023, eOptList, 0},
    {"HTTPPOST", kOptHttpPost, eOptList, 1},
    {"QUOTE", 10028, eOptList, 2},
    {"POSTQUOTE", 10039, eOptList, 3},
    {"TELNETOPTIONS", 10070, eOptList, 4},
    {"PREQUOTE", 10093, eOptList, 5},
    {"HTTP200ALIASES", 10104, eOptList, 6},
    {"SOURCE_PREQUOTE", -68615, eOptList, 7, eUnknownToLibrary},
    {"SOURCE_POSTQUOTE", -68614, eOptList, 8, eUnknownToLibrary},
    {"SOURCE_QUOTE", -3334, eOptList, 9, eUnknownToLibrary},
    // callback data
    {"WRITEDATA", 10001, eOptData, eSlotWrite},
    {"READDATA", 10009, eOptData, eSlotRead},
    {"HEADERDATA", 10029, eOptData, eSlotHeader},
    {"PROGRESSDATA", 10057, eOptData, eSlotProgress},
    {"IOCTLDATA", 10131, eOptData, eSlotIoctl},
    // callback functions
    {"WRITEFUNCTION", 20011, eOptFunction, eSlotWrite},
    {"READFUNCTION", 20012, eOptFunction, eSlotRead},
    {"PROGRESSFUNCTION", 20056, eOptFunction, eSlotProgress},
    {"HEADERFUNCTION", 20079, eOptFunction, eSlotHeader},
    {"IOCTLFUNCTION", 20130, eOptFunction, eSlotIoctl},
};

/// The library's data option of each callback slot.
constexpr int kSlotDataOption[eSlotCount] = {10001, 10009, 10057, 10029, 10131};

/// libcurl's result codes 0 to 67, in order.
constexpr const char* kErrorNames[] = {"OK",
                                       "UNSUPPORTED_PROTOCOL",
                                       "FAILED_INIT",
                                       "URL_MALFORMAT",
                                       "URL_MALFORMAT_USER",
                                       "COULDNT_RESOLVE_PROXY",
                                       "COULDNT_RESOLVE_HOST",
                                       "COULDNT_CONNECT",
                                       "FTP_WEIRD_SERVER_REPLY",
                                       "FTP_ACCESS_DENIED",
                                       "FTP_USER_PASSWORD_INCORRECT",
                                       "FTP_WEIRD_PASS_REPLY",
                                       "FTP_WEIRD_USER_REPLY",
                                       "FTP_WEIRD_PASV_REPLY",
                                       "FTP_WEIRD_227_FORMAT",
                                       "FTP_CANT_GET_HOST",
                                       "FTP_CANT_RECONNECT",
                                       "FTP_COULDNT_SET_BINARY",
                                       "PARTIAL_FILE",
                                       "FTP_COULDNT_RETR_FILE",
                                       "FTP_WRITE_ERROR",
                                       "FTP_QUOTE_ERROR",
                                       "HTTP_RETURNED_ERROR",
                                       "WRITE_ERROR",
                                       "MALFORMAT_USER",
                                       "FTP_COULDNT_STOR_FILE",
                                       "READ_ERROR",
                                       "OUT_OF_MEMORY",
                                       "OPERATION_TIMEOUTED",
                                       "FTP_COULDNT_SET_ASCII",
                                       "FTP_PORT_FAILED",
                                       "FTP_COULDNT_USE_REST",
                                       "FTP_COULDNT_GET_SIZE",
                                       "HTTP_RANGE_ERROR",
                                       "HTTP_POST_ERROR",
                                       "SSL_CONNECT_ERROR",
                                       "BAD_DOWNLOAD_RESUME",
                                       "FILE_COULDNT_READ_FILE",
                                       "LDAP_CANNOT_BIND",
                                       "LDAP_SEARCH_FAILED",
                                       "LIBRARY_NOT_FOUND",
                                       "FUNCTION_NOT_FOUND",
                                       "ABORTED_BY_CALLBACK",
                                       "BAD_FUNCTION_ARGUMENT",
                                       "BAD_CALLING_ORDER",
                                       "INTERFACE_FAILED",
                                       "BAD_PASSWORD_ENTERED",
                                       "TOO_MANY_REDIRECTS",
                                       "UNKNOWN_TELNET_OPTION",
                                       "TELNET_OPTION_SYNTAX",
                                       "OBSOLETE",
                                       "SSL_PEER_CERTIFICATE",
                                       "GOT_NOTHING",
                                       "SSL_ENGINE_NOTFOUND",
                                       "SSL_ENGINE_SETFAILED",
                                       "SEND_ERROR",
                                       "RECV_ERROR",
                                       "SHARE_IN_USE",
                                       "SSL_CERTPROBLEM",
                                       "SSL_CIPHER",
                                       "SSL_CACERT",
                                       "BAD_CONTENT_ENCODING",
                                       "LDAP_INVALID_URL",
                                       "FILESIZE_EXCEEDED",
                                       "FTP_SSL_FAILED",
                                       "SEND_FAIL_REWIND",
                                       "SSL_ENGINE_INITFAILED",
                                       "LOGIN_DENIED"};

struct TCurlConstant {
    const char* name;
    double value;
};

/// The further constants, set after the option names (OBSOLETE 9 overwrites the error's 50).
constexpr TCurlConstant kConstants[] = {
    {"READFUNC_ABORT", 0x10000000},
    {"IOE_OK", 0},
    {"IOE_UNKNOWNCMD", 1},
    {"IOE_FAILRESTART", 2},
    {"IOCMD_NOP", 0},
    {"IOCMD_RESTARTREAD", 1},
    {"PROXY_HTTP", 0},
    {"PROXY_SOCKS4", 4},
    {"PROXY_SOCKS5", 5},
    {"AUTH_NONE", 0},
    {"AUTH_BASIC", 1},
    {"AUTH_DIGEST", 2},
    {"AUTH_GSSNEGOTIATE", 4},
    {"AUTH_NTLM", 8},
    {"AUTH_ANY", 4294967279.0},
    {"AUTH_ANYSAFE", 4294967278.0},
    {"FTPSSL_NONE", 0},
    {"FTPSSL_TRY", 1},
    {"FTPSSL_CONTROL", 2},
    {"FTPSSL_ALL", 3},
    {"FTPAUTH_DEFAULT", 0},
    {"FTPAUTH_SSL", 1},
    {"FTPAUTH_TLS", 2},
    {"IPRESOLVE_WHATEVER", 0},
    {"IPRESOLVE_V4", 1},
    {"IPRESOLVE_V6", 2},
    {"HTTP_VERSION_NONE", 0},
    {"HTTP_VERSION_1_0", 1},
    {"HTTP_VERSION_1_1", 2},
    {"NETRC_IGNORED", 0},
    {"NETRC_OPTIONAL", 1},
    {"NETRC_REQUIRED", 2},
    {"SSLVERSION_DEFAULT", 0},
    {"SSLVERSION_TLSv1", 1},
    {"SSLVERSION_SSLv2", 2},
    {"SSLVERSION_SSLv3", 3},
    {"TIMECOND_NONE", 0},
    {"TIMECOND_IFMODSINCE", 1},
    {"TIMECOND_IFUNMODSINCE", 2},
    {"TIMECOND_LASTMOD", 3},
    {"COPYNAME", 1},
    {"PTRNAME", 2},
    {"NAMELENGTH", 3},
    {"COPYCONTENTS", 4},
    {"PTRCONTENTS", 5},
    {"CONTENTSLENGTH", 6},
    {"FILECONTENT", 7},
    {"ARRAY", 8},
    {"OBSOLETE", 9},
    {"FILE", 10},
    {"BUFFER", 11},
    {"BUFFERPTR", 12},
    {"BUFFERLENGTH", 13},
    {"CONTENTTYPE", 14},
    {"CONTENTHEADER", 15},
    {"FILENAME", 16},
    {"END", 17},
    {"OBSOLETE2", 18},
    {"CURL_FORMADD_OK", 0},
    {"CURL_FORMADD_MEMORY", 1},
    {"CURL_FORMADD_OPTION_TWICE", 2},
    {"CURL_FORMADD_NULL", 3},
    {"CURL_FORMADD_UNKNOWN_OPTION", 4},
    {"CURL_FORMADD_INCOMPLETE", 5},
    {"CURL_FORMADD_ILLEGAL_ARRAY", 6},
    {"CURL_FORMADD_DISABLED", 7},
    {"CLOSEPOLICY_OLDEST", 1},
    {"CLOSEPOLICY_LEAST_RECENTLY_USED", 2},
    {"CLOSEPOLICY_LEAST_TRAFFIC", 3},
    {"CLOSEPOLICY_SLOWEST", 4},
    {"CLOSEPOLICY_CALLBACK", 5},
};

/// The information numbers; the kind (text, integer, real, list) is the number's high part.
constexpr TCurlConstant kInfos[] = {
    {"NONE", 0},
    {"EFFECTIVE_URL", 0x100001},
    {"RESPONSE_CODE", 0x200002},
    {"TOTAL_TIME", 0x300003},
    {"NAMELOOKUP_TIME", 0x300004},
    {"CONNECT_TIME", 0x300005},
    {"PRETRANSFER_TIME", 0x300006},
    {"SIZE_UPLOAD", 0x300007},
    {"SIZE_DOWNLOAD", 0x300008},
    {"SPEED_DOWNLOAD", 0x300009},
    {"SPEED_UPLOAD", 0x30000A},
    {"HEADER_SIZE", 0x20000B},
    {"REQUEST_SIZE", 0x20000C},
    {"SSL_VERIFYRESULT", 0x20000D},
    {"FILETIME", 0x20000E},
    {"CONTENT_LENGTH_DOWNLOAD", 0x30000F},
    {"CONTENT_LENGTH_UPLOAD", 0x300010},
    {"STARTTRANSFER_TIME", 0x300011},
    {"CONTENT_TYPE", 0x100012},
    {"REDIRECT_TIME", 0x300013},
    {"REDIRECT_COUNT", 0x200014},
    {"PRIVATE", 0x100015},
    {"HTTP_CONNECTCODE", 0x200016},
    {"HTTPAUTH_AVAIL", 0x200017},
    {"PROXYAUTH_AVAIL", 0x200018},
    {"OS_ERRNO", 0x200019},
    {"NUM_CONNECTS", 0x20001A},
    {"SSL_ENGINES", 0x40001B},
    {"COOKIELIST", 0x40001C},
    {"LASTSOCKET", 0x20001D},
};

constexpr int kInfoSslEngines = 0x40001B;
constexpr int kInfoCookieList = 0x40001C;
constexpr int kInfoText = 0x100000;
constexpr int kInfoLong = 0x200000;
constexpr int kInfoDouble = 0x300000;
constexpr int kInfoList = 0x400000;

struct TCurlMulti;

/// An easy object, the block of a full userdata. Plain data: a script can call __gc (reachable
/// through __index) before the collector does, so the release must be repeatable.
struct TCurlEasy {
    CURL* m_pHandle;
    lua_State* m_pCallState; ///< the thread running the current transfer; callbacks run there
    int m_aFunctions[eSlotCount];
    int m_aData[eSlotCount]; ///< registry references of the data values; LUA_NOREF for nil
    curl_slist* m_aLists[kListCount];
    int m_iPostFields; ///< the string libcurl reads the POST body from
    int m_iRetiredPostFields; ///< a table of bodies replaced while a transfer may still send them
    /// The POST body size the script stated (-1: none, libcurl takes the body's text length).
    curl_off_t m_llPostFieldSize;
    int m_iBusy;       ///< transfers running on the handle; clean-up waits until none
    /// The multi object the handle was added to, until that one or the handle is cleaned up:
    /// its transfer may start or go on at any perform of that object.
    TCurlMulti* m_pMulti;
    bool m_bClosed;
};

/// A multi object; its list is a Lua table of the added easy objects (keeping them alive).
struct TCurlMulti {
    CURLM* m_pHandle;
    int m_iList;
    int m_iBusy;
    bool m_bClosed;
};

// Every option call goes through these, by number.
CURLcode SetOption(CURL* handle, int option, long value)
{
    return curl_easy_setopt(handle, static_cast<CURLoption>(option), value);
}
CURLcode SetLargeOption(CURL* handle, int option, curl_off_t value)
{
    return curl_easy_setopt(handle, static_cast<CURLoption>(option), value);
}
CURLcode SetOption(CURL* handle, int option, const void* value)
{
    return curl_easy_setopt(handle, static_cast<CURLoption>(option), value);
}

const TCurlOption* FindOption(int number)
{
    for (const TCurlOption& option : kOptions)
        if (option.number == number)
            return &option;
    return nullptr;
}

/// nil, the library's text for code, code.
int PushEasyFailure(lua_State* L, CURLcode code)
{
    lua_pushnil(L);
    lua_pushstring(L, curl_easy_strerror(code));
    lua_pushnumber(L, code);
    return 3;
}

int PushEasyResult(lua_State* L, CURLcode code)
{
    if (code != CURLE_OK)
        return PushEasyFailure(L, code);
    lua_pushboolean(L, 1);
    return 1;
}

/// A truncated number as a 64-bit size: NaN gives 0, numbers beyond the range the range's end.
curl_off_t CurlOffT(lua_Number value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<curl_off_t>(value);
}

void Unref(lua_State* L, int& ref)
{
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}

TCurlEasy* CheckEasy(lua_State* L, int index)
{
    return static_cast<TCurlEasy*>(luaL_checkudata(L, index, kEasyMeta));
}

TCurlEasy* CheckOpenEasy(lua_State* L, int index)
{
    TCurlEasy* easy = CheckEasy(L, index);
    if (easy->m_bClosed)
        luaL_error(L, "%s", kClosedMessage);
    return easy;
}

TCurlMulti* CheckMulti(lua_State* L)
{
    return static_cast<TCurlMulti*>(luaL_checkudata(L, 1, kMultiMeta));
}

TCurlMulti* CheckOpenMulti(lua_State* L)
{
    TCurlMulti* multi = CheckMulti(L);
    if (multi->m_bClosed)
        luaL_error(L, "%s", kClosedMessage);
    return multi;
}

/// Cleans up the handle (which also takes it out of a multi handle) and drops everything the
/// object holds. Repeatable; never while a transfer of the handle runs.
void ReleaseEasy(lua_State* L, TCurlEasy* easy)
{
    if (easy->m_pHandle)
        curl_easy_cleanup(easy->m_pHandle);
    easy->m_pHandle = nullptr;
    easy->m_pMulti = nullptr;
    easy->m_bClosed = true;
    for (int slot = 0; slot < eSlotCount; ++slot) {
        Unref(L, easy->m_aFunctions[slot]);
        Unref(L, easy->m_aData[slot]);
    }
    for (curl_slist*& list : easy->m_aLists) {
        curl_slist_free_all(list);
        list = nullptr;
    }
    Unref(L, easy->m_iPostFields);
    Unref(L, easy->m_iRetiredPostFields);
}

/// Keeps the current POST body alive in the object's retired table and drops its reference: a
/// transfer that has begun sending it reads it on, whatever the option says now.
void RetirePostFields(lua_State* L, TCurlEasy* easy)
{
    if (easy->m_iPostFields == LUA_NOREF || easy->m_iPostFields == LUA_REFNIL)
        return;
    if (easy->m_iRetiredPostFields == LUA_NOREF) {
        lua_newtable(L);
        easy->m_iRetiredPostFields = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, easy->m_iRetiredPostFields);
    lua_rawgeti(L, LUA_REGISTRYINDEX, easy->m_iPostFields);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
    Unref(L, easy->m_iPostFields);
}

/// The length of the POST body the object holds; -1 without one.
long long PostFieldsLength(lua_State* L, const TCurlEasy* easy)
{
    if (easy->m_iPostFields == LUA_NOREF || easy->m_iPostFields == LUA_REFNIL)
        return -1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, easy->m_iPostFields);
    const size_t length = lua_objlen(L, -1);
    lua_pop(L, 1);
    return static_cast<long long>(length);
}

/// libcurl sends as many bytes of the body as the stated size says, whatever the body's length:
/// true when the stated size stays within the body (or either is not set). Logs otherwise.
bool PostSizeFits(curl_off_t size, long long length)
{
    if (size < 0 || length < 0 || size <= length)
        return true;
    LogAt(eLogError, u"curl: the POST body size %lld is larger than the body of %lld bytes",
          static_cast<long long>(size), length);
    return false;
}

/// A transfer of the handle may start or read its body now: it runs, or a multi object holds it.
bool TransferMayRead(const TCurlEasy* easy)
{
    return easy->m_iBusy > 0 || easy->m_pMulti;
}

std::vector<TCurlEasy*> ListedEasy(lua_State* L, const TCurlMulti* multi);

/// The multi handle's clean-up; the easy objects of the list become collectable.
void ReleaseMulti(lua_State* L, TCurlMulti* multi)
{
    multi->m_bClosed = true;
    if (!multi->m_pHandle)
        return;
    for (TCurlEasy* easy : ListedEasy(L, multi))
        if (easy->m_pMulti == multi)
            easy->m_pMulti = nullptr;
    lua_pop(L, 1);
    Unref(L, multi->m_iList);
    curl_multi_cleanup(multi->m_pHandle);
    multi->m_pHandle = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Callbacks. Each runs the slot's Lua function inside lua_cpcall on the thread that called
// perform, so that no Lua error unwinds through libcurl; a failure is logged and aborts the
// transfer the way the slot allows.

struct TCallbackJob {
    TCurlEasy* easy;
    int slot;
    const char* bytes = nullptr; ///< the string argument of write and header
    size_t length = 0;
    lua_Number numbers[4] = {};
    int numberCount = 0;
    char* readBuffer = nullptr; ///< where read copies its result
    size_t readCapacity = 0;
    lua_Number result = 0; ///< the number result (0 when the result is no number)
    size_t readLength = 0;
};

/// The job the next RunCallbackProtected serves: set right before the protected call, taken on
/// entry. A callback reaches the function on the call stack and may call it with anything.
TCallbackJob* g_pPendingCallbackJob = nullptr;

int RunCallbackProtected(lua_State* L)
{
    TCallbackJob* job = g_pPendingCallbackJob;
    if (!job || !lua_islightuserdata(L, 1) || lua_touserdata(L, 1) != job)
        return luaL_typerror(L, 1, "waiting callback");
    g_pPendingCallbackJob = nullptr;
    lua_settop(L, 0);
    TCurlEasy* easy = job->easy;
    lua_rawgeti(L, LUA_REGISTRYINDEX, easy->m_aFunctions[job->slot]);
    lua_rawgeti(L, LUA_REGISTRYINDEX, easy->m_aData[job->slot]);
    int count = 1;
    if (job->bytes) {
        lua_pushlstring(L, job->bytes, job->length);
        ++count;
    }
    for (int i = 0; i < job->numberCount; ++i, ++count)
        lua_pushnumber(L, job->numbers[i]);
    lua_call(L, count, 1);
    if (job->readBuffer) {
        size_t length = 0;
        const char* bytes = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                                ? lua_tolstring(L, -1, &length)
                                : nullptr;
        // What does not fit the buffer is dropped.
        job->readLength = bytes ? std::min(length, job->readCapacity) : 0;
        if (job->readLength)
            std::memcpy(job->readBuffer, bytes, job->readLength);
    } else {
        job->result = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
    }
    return 0;
}

/// Runs the job's callback; false when it cannot run or failed, or its object was closed.
bool RunCallback(TCallbackJob& job)
{
    TCurlEasy* easy = job.easy;
    lua_State* L = easy->m_pCallState;
    if (!L || easy->m_bClosed || easy->m_aFunctions[job.slot] < 0)
        return false;
    const int top = lua_gettop(L);
    g_pPendingCallbackJob = &job;
    const int status = lua_cpcall(L, &RunCallbackProtected, &job);
    g_pPendingCallbackJob = nullptr;
    if (status != 0) {
        size_t length = 0;
        const char* message = lua_tolstring(L, -1, &length);
        LogAt(eLogError, u"Error in the curl %s callback: %s", FromUTF8(kSlotNames[job.slot]),
              message ? FromUTF8(std::string_view(message, length)) : wxString(u"(no error text)"));
    }
    lua_settop(L, top);
    return status == 0 && !easy->m_bClosed;
}

/// Write and header: the bytes handled; anything but all of them makes libcurl stop with its write
/// error (never its pause value).
size_t CountedBytes(TCallbackJob& job, size_t length)
{
    if (!RunCallback(job))
        return 0;
    return job.result == static_cast<lua_Number>(length) ? length : 0;
}

size_t WriteCallback(char* bytes, size_t size, size_t count, void* easy)
{
    TCallbackJob job{static_cast<TCurlEasy*>(easy), eSlotWrite};
    job.bytes = bytes;
    job.length = size * count;
    return CountedBytes(job, job.length);
}

size_t HeaderCallback(char* bytes, size_t size, size_t count, void* easy)
{
    TCallbackJob job{static_cast<TCurlEasy*>(easy), eSlotHeader};
    job.bytes = bytes;
    job.length = size * count;
    return CountedBytes(job, job.length);
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* easy)
{
    TCallbackJob job{static_cast<TCurlEasy*>(easy), eSlotRead};
    job.readBuffer = buffer;
    job.readCapacity = size * count;
    job.numbers[0] = static_cast<lua_Number>(job.readCapacity);
    job.numberCount = 1;
    if (!RunCallback(job))
        return CURL_READFUNC_ABORT;
    return job.readLength;
}

int ProgressCallback(void* easy, double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    TCallbackJob job{static_cast<TCurlEasy*>(easy), eSlotProgress};
    job.numbers[0] = downloadTotal;
    job.numbers[1] = downloaded;
    job.numbers[2] = uploadTotal;
    job.numbers[3] = uploaded;
    job.numberCount = 4;
    if (!RunCallback(job))
        return 1;
    return job.result != 0 ? 1 : 0;
}

curlioerr IoctlCallback(CURL*, int command, void* easy)
{
    TCallbackJob job{static_cast<TCurlEasy*>(easy), eSlotIoctl};
    job.numbers[0] = command;
    job.numberCount = 1;
    if (!RunCallback(job))
        return CURLIOE_FAILRESTART;
    // Only the library's own values: anything else fails the restart.
    if (job.result == 0)
        return CURLIOE_OK;
    if (job.result == 1)
        return CURLIOE_UNKNOWNCMD;
    return CURLIOE_FAILRESTART;
}

/// The library's callback of each slot, as the untyped pointer setopt passes.
void* SlotCallback(int slot)
{
    switch (slot) {
    case eSlotWrite:
        return reinterpret_cast<void*>(&WriteCallback);
    case eSlotRead:
        return reinterpret_cast<void*>(&ReadCallback);
    case eSlotProgress:
        return reinterpret_cast<void*>(&ProgressCallback);
    case eSlotHeader:
        return reinterpret_cast<void*>(&HeaderCallback);
    default:
        return reinterpret_cast<void*>(&IoctlCallback);
    }
}

// ---------------------------------------------------------------------------------------------
// Easy objects

int CurlNew(lua_State* L)
{
    auto* easy = static_cast<TCurlEasy*>(lua_newuserdata(L, sizeof(TCurlEasy)));
    std::memset(easy, 0, sizeof(TCurlEasy));
    for (int slot = 0; slot < eSlotCount; ++slot)
        easy->m_aFunctions[slot] = easy->m_aData[slot] = LUA_NOREF;
    easy->m_iPostFields = easy->m_iRetiredPostFields = LUA_NOREF;
    easy->m_llPostFieldSize = -1;
    luaL_getmetatable(L, kEasyMeta);
    lua_setmetatable(L, -2);
    easy->m_pHandle = curl_easy_init();
    if (!easy->m_pHandle) {
        easy->m_bClosed = true;
        return PushEasyFailure(L, CURLE_FAILED_INIT);
    }
    return 1;
}

/// A reference to the value at index as callback data: numbers by their integer part, nil as none.
int RefData(lua_State* L, int index)
{
    if (lua_isnil(L, index))
        return LUA_NOREF;
    if (lua_type(L, index) == LUA_TNUMBER)
        lua_pushnumber(L, std::trunc(lua_tonumber(L, index)));
    else
        lua_pushvalue(L, index);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

int SetListOption(lua_State* L, TCurlEasy* easy, const TCurlOption& option, int count)
{
    curl_slist* list = nullptr;
    for (int i = 3; i <= count; ++i) {
        curl_slist* longer = curl_slist_append(list, lua_tostring(L, i));
        if (!longer) {
            curl_slist_free_all(list);
            return PushEasyFailure(L, CURLE_OUT_OF_MEMORY);
        }
        list = longer;
    }
    const CURLcode code = SetOption(easy->m_pHandle, option.number, list);
    curl_slist_free_all(easy->m_aLists[option.slot]);
    easy->m_aLists[option.slot] = list;
    return PushEasyResult(L, code);
}

int SetFunctionOption(lua_State* L, TCurlEasy* easy, const TCurlOption& option)
{
    Unref(L, easy->m_aFunctions[option.slot]);
    lua_pushvalue(L, 3);
    easy->m_aFunctions[option.slot] = luaL_ref(L, LUA_REGISTRYINDEX);
    const CURLcode code = SetOption(easy->m_pHandle, kSlotDataOption[option.slot], easy);
    if (code != CURLE_OK)
        return PushEasyFailure(L, code);
    return PushEasyResult(L, SetOption(easy->m_pHandle, option.number, SlotCallback(option.slot)));
}

int SetStringOption(lua_State* L, TCurlEasy* easy, const TCurlOption& option)
{
    const int type = lua_type(L, 3);
    // nil, booleans and the like pass no text, which resets the option.
    const char* text = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, 3) : nullptr;
    // A transfer may take this body with the stated size at once: none shorter than that.
    if (option.number == kOptPostFields && text && TransferMayRead(easy) &&
        !PostSizeFits(easy->m_llPostFieldSize, static_cast<long long>(lua_objlen(L, 3))))
        return PushEasyFailure(L, CURLE_BAD_FUNCTION_ARGUMENT);
    const CURLcode code = SetOption(easy->m_pHandle, option.number, text);
    if (option.number == kOptPostFields) {
        // libcurl reads the body from the string itself, later, and a transfer already sending
        // the old body (a callback or a multi transfer replaced it) reads on from that one.
        RetirePostFields(L, easy);
        if (text) {
            lua_pushvalue(L, 3);
            easy->m_iPostFields = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
    return PushEasyResult(L, code);
}

/// The stated POST body size (either option), kept to hold it against the body the object has.
int SetPostFieldSize(lua_State* L, TCurlEasy* easy, int number, curl_off_t size)
{
    if (TransferMayRead(easy) && !PostSizeFits(size, PostFieldsLength(L, easy)))
        return PushEasyFailure(L, CURLE_BAD_FUNCTION_ARGUMENT);
    const CURLcode code = number == kOptPostFieldSize ? SetOption(easy->m_pHandle, number, static_cast<long>(size))
                                                      : SetLargeOption(easy->m_pHandle, number, size);
    if (code == CURLE_OK)
        easy->m_llPostFieldSize = size;
    return PushEasyResult(L, code);
}

int EasySetopt(lua_State* L)
{
    TCurlEasy* easy = CheckOpenEasy(L, 1);
    const int number = LuaNumberToInt(luaL_checknumber(L, 2));
    const int count = lua_gettop(L);
    if (count < 3)
        return luaL_error(L, "Invalid number of arguments %d to `setopt' method", count);
    const TCurlOption* option = FindOption(number);
    if (!option)
        return luaL_error(L, "Not supported curl option %d", number);

    lua_Number value = 0;
    switch (option->kind) {
    case eOptNumber:
    case eOptLarge:
        value = luaL_checknumber(L, 3);
        break;
    case eOptBool:
        luaL_argcheck(L, lua_isboolean(L, 3), 3, "boolean value expected");
        break;
    case eOptList:
        for (int i = 3; i <= count; ++i)
            luaL_checkstring(L, i);
        break;
    case eOptFunction:
        luaL_checktype(L, 3, LUA_TFUNCTION);
        break;
    case eOptString:
    case eOptData:
        break;
    }
    const int type = lua_type(L, 3);
    const bool objectValue = type == LUA_TTABLE || type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA;
    if ((objectValue && option->kind != eOptData) ||
        (type == LUA_TFUNCTION && option->kind != eOptData && option->kind != eOptFunction))
        return luaL_error(L, "argument #2 type %s is not compatible with this option", luaL_typename(L, 3));

    if (option->support == eUnknownToLibrary)
        return PushEasyFailure(L, CURLE_UNKNOWN_OPTION);
    if (option->support == eIgnoredByLibrary)
        return PushEasyResult(L, CURLE_OK);
    switch (option->kind) {
    case eOptNumber:
        if (number == kOptPostFieldSize)
            return SetPostFieldSize(L, easy, number, CurlOptionLong(value));
        return PushEasyResult(L, SetOption(easy->m_pHandle, number, CurlOptionLong(value)));
    case eOptLarge:
        if (number == kOptPostFieldSizeLarge)
            return SetPostFieldSize(L, easy, number, CurlOffT(value));
        return PushEasyResult(L, SetLargeOption(easy->m_pHandle, number, CurlOffT(value)));
    case eOptBool:
        return PushEasyResult(L, SetOption(easy->m_pHandle, number, long(lua_toboolean(L, 3) ? 1 : 0)));
    case eOptString:
        return SetStringOption(L, easy, *option);
    case eOptList:
        // libcurl wants a form there, never a string list.
        if (number == kOptHttpPost)
            return PushEasyFailure(L, CURLE_BAD_FUNCTION_ARGUMENT);
        return SetListOption(L, easy, *option, count);
    case eOptFunction:
        return SetFunctionOption(L, easy, *option);
    case eOptData:
        // Kept for the slot's function; libcurl's own data pointer stays the object.
        Unref(L, easy->m_aData[option->slot]);
        easy->m_aData[option->slot] = RefData(L, 3);
        return PushEasyResult(L, CURLE_OK);
    }
    return PushEasyResult(L, CURLE_OK);
}

int EasyPerform(lua_State* L)
{
    TCurlEasy* easy = CheckOpenEasy(L, 1);
    // libcurl would read past the body.
    if (!PostSizeFits(easy->m_llPostFieldSize, PostFieldsLength(L, easy)))
        return PushEasyFailure(L, CURLE_BAD_FUNCTION_ARGUMENT);
    lua_State* previous = easy->m_pCallState;
    // No transfer of the handle runs or may go on in a multi object (which refuses this perform):
    // the bodies it replaced have been sent.
    if (easy->m_iBusy == 0 && !easy->m_pMulti)
        Unref(L, easy->m_iRetiredPostFields);
    easy->m_pCallState = L;
    ++easy->m_iBusy;
    const CURLcode code = curl_easy_perform(easy->m_pHandle);
    --easy->m_iBusy;
    easy->m_pCallState = previous;
    // Closed by one of its callbacks: libcurl allows the clean-up only now.
    if (easy->m_bClosed && easy->m_iBusy == 0)
        ReleaseEasy(L, easy);
    return PushEasyResult(L, code);
}

int PushInfoList(lua_State* L, CURL* handle, int info)
{
    curl_slist* list = nullptr;
    const CURLcode code = curl_easy_getinfo(handle, static_cast<CURLINFO>(info), &list);
    if (code != CURLE_OK)
        return PushEasyFailure(L, code);
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    int index = 1;
    for (const curl_slist* item = list; item; item = item->next) {
        lua_pushstring(L, item->data);
        lua_rawseti(L, -2, index++);
    }
    curl_slist_free_all(list);
    return 1;
}

int EasyGetinfo(lua_State* L)
{
    TCurlEasy* easy = CheckOpenEasy(L, 1);
    const int info = LuaNumberToInt(luaL_checknumber(L, 2));
    CURL* handle = easy->m_pHandle;
    const auto kind = static_cast<CURLINFO>(info);
    if (info > kInfoList) {
        // Only these two are string lists; the other kinds up there are pointers or sockets.
        if (info == kInfoSslEngines || info == kInfoCookieList)
            return PushInfoList(L, handle, info);
    } else if (info > kInfoDouble) {
        double value = 0;
        const CURLcode code = curl_easy_getinfo(handle, kind, &value);
        if (code != CURLE_OK)
            return PushEasyFailure(L, code);
        lua_pushnumber(L, value);
        return 1;
    } else if (info > kInfoLong) {
        long value = 0;
        const CURLcode code = curl_easy_getinfo(handle, kind, &value);
        if (code != CURLE_OK)
            return PushEasyFailure(L, code);
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return 1;
    } else if (info > kInfoText) {
        const char* value = nullptr;
        const CURLcode code = curl_easy_getinfo(handle, kind, &value);
        if (code != CURLE_OK)
            return PushEasyFailure(L, code);
        if (value)
            lua_pushstring(L, value);
        else
            lua_pushnil(L);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "Invalid CURLINFO number: %d", info);
    return 2;
}

int EasyClose(lua_State* L)
{
    TCurlEasy* easy = CheckOpenEasy(L, 1);
    // Inside one of its own transfers the handle is cleaned up when perform returns.
    if (easy->m_iBusy > 0)
        easy->m_bClosed = true;
    else
        ReleaseEasy(L, easy);
    lua_pushboolean(L, 1);
    return 1;
}

int EasyCollect(lua_State* L)
{
    TCurlEasy* easy = CheckEasy(L, 1);
    if (easy->m_iBusy == 0)
        ReleaseEasy(L, easy);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Multi objects

int CurlNewMulti(lua_State* L)
{
    auto* multi = static_cast<TCurlMulti*>(lua_newuserdata(L, sizeof(TCurlMulti)));
    multi->m_pHandle = nullptr;
    multi->m_iList = LUA_NOREF;
    multi->m_iBusy = 0;
    multi->m_bClosed = true;
    luaL_getmetatable(L, kMultiMeta);
    lua_setmetatable(L, -2);
    lua_newtable(L);
    multi->m_iList = luaL_ref(L, LUA_REGISTRYINDEX);
    multi->m_pHandle = curl_multi_init();
    if (!multi->m_pHandle) {
        Unref(L, multi->m_iList);
        lua_pushnil(L);
        lua_pushstring(L, curl_multi_strerror(CURLM_OUT_OF_MEMORY));
        lua_pushnumber(L, CURLM_OUT_OF_MEMORY);
        return 3;
    }
    multi->m_bClosed = false;
    return 1;
}

/// The easy objects of the multi object's list (the list's table is left on the stack).
std::vector<TCurlEasy*> ListedEasy(lua_State* L, const TCurlMulti* multi)
{
    std::vector<TCurlEasy*> listed;
    lua_rawgeti(L, LUA_REGISTRYINDEX, multi->m_iList);
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        listed.push_back(static_cast<TCurlEasy*>(lua_touserdata(L, -1)));
        lua_pop(L, 1);
    }
    return listed;
}

int MultiAdd(lua_State* L)
{
    TCurlMulti* multi = CheckOpenMulti(L);
    TCurlEasy* easy = CheckEasy(L, 2);
    if (easy->m_bClosed)
        return 0;
    // The transfer would read past the body.
    if (!PostSizeFits(easy->m_llPostFieldSize, PostFieldsLength(L, easy)))
        return PushEasyFailure(L, CURLE_BAD_FUNCTION_ARGUMENT);
    lua_rawgeti(L, LUA_REGISTRYINDEX, multi->m_iList);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    if (curl_multi_add_handle(multi->m_pHandle, easy->m_pHandle) == CURLM_OK)
        easy->m_pMulti = multi;
    return 0;
}

int MultiPerform(lua_State* L)
{
    TCurlMulti* multi = CheckOpenMulti(L);
    const std::vector<TCurlEasy*> listed = ListedEasy(L, multi);
    std::vector<lua_State*> previous;
    for (TCurlEasy* easy : listed) {
        previous.push_back(easy->m_pCallState);
        easy->m_pCallState = L;
        ++easy->m_iBusy;
    }
    ++multi->m_iBusy;
    int running = 0;
    CURLMcode code = CURLM_CALL_MULTI_PERFORM;
    while (code == CURLM_CALL_MULTI_PERFORM)
        code = curl_multi_perform(multi->m_pHandle, &running);
    --multi->m_iBusy;
    for (size_t i = listed.size(); i-- > 0;) {
        TCurlEasy* easy = listed[i];
        --easy->m_iBusy;
        easy->m_pCallState = previous[i];
    }
    // What the callbacks closed meanwhile is cleaned up now.
    for (TCurlEasy* easy : listed)
        if (easy->m_bClosed && easy->m_iBusy == 0 && easy->m_pHandle)
            ReleaseEasy(L, easy);
    if (multi->m_bClosed) {
        ReleaseMulti(L, multi);
        return 0;
    }
    if (code != CURLM_OK) {
        lua_pushnil(L);
        lua_pushstring(L, curl_multi_strerror(code));
        lua_pushnumber(L, code);
        return 3;
    }
    lua_pushnumber(L, running);
    return 1;
}

int MultiInfo(lua_State* L)
{
    TCurlMulti* multi = CheckOpenMulti(L);
    int queued = 0;
    const CURLMsg* message = curl_multi_info_read(multi->m_pHandle, &queued);
    if (message && message->msg == CURLMSG_DONE) {
        for (TCurlEasy* easy : ListedEasy(L, multi))
            if (easy->m_pHandle == message->easy_handle) {
                lua_pushlightuserdata(L, easy);
                return 1;
            }
    }
    lua_pushnumber(L, -1);
    return 1;
}

int MultiClose(lua_State* L)
{
    TCurlMulti* multi = CheckMulti(L);
    // From a callback of its own perform: cleaned up when that perform returns.
    if (multi->m_iBusy > 0)
        multi->m_bClosed = true;
    else
        ReleaseMulti(L, multi);
    return 0;
}

int CurlEscape(lua_State* L)
{
    luaL_argcheck(L, !lua_isnoneornil(L, 1), 1, "string parameter expected");
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    luaL_argcheck(L, length <= INT_MAX, 1, "string too long");
    char* escaped = curl_easy_escape(nullptr, text, static_cast<int>(length));
    if (!escaped)
        return PushEasyFailure(L, CURLE_OUT_OF_MEMORY);
    lua_pushstring(L, escaped);
    curl_free(escaped);
    return 1;
}

int CurlUnescape(lua_State* L)
{
    luaL_argcheck(L, !lua_isnoneornil(L, 1), 1, "string parameter expected");
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    luaL_argcheck(L, length <= INT_MAX, 1, "string too long");
    int decodedLength = 0;
    char* decoded = curl_easy_unescape(nullptr, text, static_cast<int>(length), &decodedLength);
    if (!decoded)
        return PushEasyFailure(L, CURLE_OUT_OF_MEMORY);
    lua_pushlstring(L, decoded, static_cast<size_t>(decodedLength));
    curl_free(decoded);
    return 1;
}

constexpr luaL_Reg kEasyMethods[] = {
    {"setopt", &LuaGuarded<EasySetopt>},   {"perform", &LuaGuarded<EasyPerform>},
    {"getinfo", &LuaGuarded<EasyGetinfo>}, {"close", &LuaGuarded<EasyClose>},
    {"__gc", &LuaGuarded<EasyCollect>},    {nullptr, nullptr},
};

constexpr luaL_Reg kMultiMethods[] = {
    {"add", &LuaGuarded<MultiAdd>},    {"perform", &LuaGuarded<MultiPerform>},
    {"info", &LuaGuarded<MultiInfo>},  {"close", &LuaGuarded<MultiClose>},
    {"__gc", &LuaGuarded<MultiClose>}, {nullptr, nullptr},
};

constexpr luaL_Reg kModuleFunctions[] = {
    {"new", &LuaGuarded<CurlNew>},
    {"new_multi", &LuaGuarded<CurlNewMulti>},
    {"escape", &LuaGuarded<CurlEscape>},
    {"unescape", &LuaGuarded<CurlUnescape>},
    {nullptr, nullptr},
};

void NewMetatable(lua_State* L, const char* name, const luaL_Reg* methods)
{
    luaL_newmetatable(L, name);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    luaL_register(L, nullptr, methods);
    lua_pop(L, 1);
}

void SetField(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

void SetPrefixedField(lua_State* L, const char* prefix, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, (std::string(prefix) + name).c_str());
}

void SetTextField(lua_State* L, const char* name, const char* text)
{
    lua_pushstring(L, text);
    lua_setfield(L, -2, name);
}

} // namespace

long CurlOptionLong(lua_Number value)
{
    return static_cast<long>(LuaNumberToInt(value));
}

int OpenCurlBinding(lua_State* L)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    NewMetatable(L, kEasyMeta, kEasyMethods);
    NewMetatable(L, kMultiMeta, kMultiMethods);
    luaL_register(L, "curl", kModuleFunctions);
    SetTextField(L, "_COPYRIGHT", "Copyright (C) the developers of the Gloamcrest player");
    SetTextField(L, "_DESCRIPTION", "LuaCurl binds the CURL easy interface to Lua");
    SetTextField(L, "_NAME", "luacurl");
    SetTextField(L, "_VERSION", "1.1.0");
    SetTextField(L, "_CURLVERSION", curl_version());
    SetTextField(L, "_SUPPORTED_CURLVERSION", "7.43.0");
    int code = 0;
    for (const char* name : kErrorNames)
        SetField(L, name, code++);
    for (const TCurlOption& option : kOptions)
        SetPrefixedField(L, "OPT_", option.name, option.number);
    for (const TCurlConstant& constant : kConstants)
        SetField(L, constant.name, constant.value);
    for (const TCurlConstant& info : kInfos)
        SetPrefixedField(L, "INFO_", info.name, info.value);
    return 1;
}
