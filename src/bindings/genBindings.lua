-- Writes the C++ source of the b2 module (every wrapper, accessor, collector and the registration)
-- from the declarative description in box2d.bindings. Run at build time:
--   luajit genBindings.lua box2d.bindings out.cpp
-- The description is line based; see the head of box2d.bindings for its grammar.

local inputPath, outputPath = arg[1], arg[2]
assert(inputPath and outputPath, "usage: genBindings.lua description output")

local function trim(s)
    return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

local function split(s, sep)
    local parts = {}
    local start = 1
    while true do
        local i, j = s:find(sep, start, true)
        if not i then
            parts[#parts + 1] = trim(s:sub(start))
            break
        end
        parts[#parts + 1] = trim(s:sub(start, i - 1))
        start = j + 1
    end
    return parts
end

local lineNumber = 0
local function fail(message)
    error(inputPath .. ":" .. lineNumber .. ": " .. message, 0)
end

-- The description, read into classes (in registration order) and module entries placed among them.
local order = {}      -- { kind = "class", class = ... } or { kind = "module", entry = ... }
local classes = {}
local extraTypes = {}
local current = nil   -- the class being filled, or "module"

local function cname(t)
    -- "const b2Vec2" -> "const b2Vec2", the C++ spelling of a type name
    return t
end

local function baseType(t)
    return (t:gsub("^const%s+", ""))
end

-- The C++ type behind a type name: the name itself unless its class names another ("cpp").
local cppTypes = {}
local function cpp(t)
    local const, base = t:match("^(const%s+)(.+)$")
    if not const then
        const, base = "", t
    end
    return const .. (cppTypes[base] or base)
end

-- Argument kinds: number, integer, flags, boolean, userdata, "T or nil", "T not nil", "T",
-- "table2 T". An argument may end with "= default" (optional).
local function parseArg(text)
    local default
    local body, def = text:match("^(.-)%s*=%s*(.+)$")
    if body then
        text, default = body, def
    end
    local a = { default = default }
    if text == "number" or text == "integer" or text == "flags" or text == "boolean" or text == "userdata" then
        a.kind = text
    elseif text:match("^table2 ") then
        a.kind = "table2"
        a.type = trim(text:sub(8))
    elseif text:match(" or nil$") then
        a.kind = "ptr"
        a.type = trim(text:sub(1, -8))
    elseif text:match(" not nil$") then
        a.kind = "ptrnotnil"
        a.type = trim(text:sub(1, -9))
    elseif text:match("^[%w_ ]+$") then
        a.kind = "ref"
        a.type = text
    else
        fail("unknown argument kind '" .. text .. "'")
    end
    return a
end

local function parseArgs(text)
    if text == "-" or text == "" then
        return {}
    end
    local args = {}
    for _, part in ipairs(split(text, ",")) do
        args[#args + 1] = parseArg(part)
    end
    return args
end

-- Result kinds: "-", number, boolean, userdata, "T obj" (pointer result), "T ref" (reference
-- result, pushed as a borrowed object), "T copy".
local function parseResult(text)
    if text == "-" or text == "number" or text == "boolean" or text == "userdata" then
        return { kind = text }
    end
    local t, kind = text:match("^(.-)%s+(%a+)$")
    if t and (kind == "obj" or kind == "ref" or kind == "copy") then
        return { kind = kind, type = t }
    end
    fail("unknown result kind '" .. text .. "'")
end

-- Optional clauses after the fixed columns: "call EXPR", "check COND @N EXPECTED", "name C++NAME".
local function parseClauses(entry, parts, from)
    entry.checks = {}
    for i = from, #parts do
        local p = parts[i]
        local word, rest = p:match("^(%a+)%s+(.*)$")
        if p == "" then
            -- a statement's own semicolon
        elseif word == "call" then
            entry.call = rest
        elseif word == "check" then
            local cond, index, expected = rest:match("^(.-)%s+@(%d+)%s+(.+)$")
            if not cond then
                fail("bad check clause '" .. p .. "'")
            end
            entry.checks[#entry.checks + 1] = { cond = cond, index = tonumber(index), expected = expected }
        elseif word == "pre" then
            entry.pre = rest
        else
            fail("unknown clause '" .. p .. "'")
        end
    end
end

local function addFunction(owner, entry)
    owner.functions = owner.functions or {}
    owner.byName = owner.byName or {}
    local variants = owner.byName[entry.name]
    if not variants then
        variants = {}
        owner.byName[entry.name] = variants
        owner.functions[#owner.functions + 1] = { name = entry.name, variants = variants }
    end
    variants[#variants + 1] = entry
end

local moduleOwner = { ctype = nil, lname = "b2", members = {} }

for line in io.lines(inputPath) do
    lineNumber = lineNumber + 1
    line = line:gsub("%s*%-%-.*$", "")
    local text = trim(line)
    if text ~= "" then
        local word, rest = text:match("^(%S+)%s*(.*)$")
        if word == "class" then
            local parts = split(rest, ";")
            local c = {
                lname = parts[1], ctype = parts[2], base = "", gc = nil, members = {},
            }
            for i = 3, #parts do
                local key, value = parts[i]:match("^(%a+)%s+(.+)$")
                if key == "base" then
                    c.base = value
                elseif key == "gc" then
                    c.gc = value
                elseif key == "cpp" then
                    cppTypes[c.ctype] = value
                elseif key == "real" then
                    c.real = value
                else
                    fail("unknown class option '" .. parts[i] .. "'")
                end
            end
            classes[#classes + 1] = c
            order[#order + 1] = { kind = "class", class = c }
            current = c
        elseif word == "type" then
            extraTypes[#extraTypes + 1] = rest
        elseif word == "module" then
            current = moduleOwner
        elseif word == "end" then
            current = nil
        elseif word == "new" then
            assert(current and current ~= moduleOwner, "new outside a class")
            local parts = split(rest, ";")
            local entry = { name = "new", self = "class", args = parseArgs(parts[1]),
                            result = { kind = "new", type = current.ctype } }
            parseClauses(entry, parts, 2)
            current.ctors = current.ctors or {}
            current.ctors[#current.ctors + 1] = entry
            current.members[#current.members + 1] = { kind = "ctor", entry = entry }
        elseif word == "fn" then
            local owner = current
            if not owner then
                fail("fn outside a class or module")
            end
            local parts = split(rest, ";")
            local entry = { name = parts[1], self = parts[2], args = parseArgs(parts[3]),
                            result = parseResult(parts[4]) }
            parseClauses(entry, parts, 5)
            local first = not (owner.byName and owner.byName[entry.name])
            addFunction(owner, entry)
            if first then
                owner.members[#owner.members + 1] = { kind = "fn", name = entry.name }
            end
            if owner == moduleOwner and first then
                order[#order + 1] = { kind = "modulefn", name = entry.name }
            end
        elseif word == "delete" then
            local entry = { name = "delete", self = current.ctype, args = {}, result = { kind = "-" } }
            parseClauses(entry, split(rest, ";"), 2)
            entry.call = entry.call or "delete self"
            addFunction(current, entry)
            current.members[#current.members + 1] = { kind = "fn", name = "delete" }
        elseif word == "field" or word == "var" then
            local parts = split(rest, ";")
            local f = { name = parts[1], fkind = parts[2], readonly = false }
            for i = 3, #parts do
                local key, value = parts[i]:match("^(%a+)%s*(.*)$")
                if key == "ro" then
                    f.readonly = true
                elseif key == "get" then
                    f.get = value
                elseif key == "set" then
                    f.set = value
                else
                    fail("unknown field option '" .. parts[i] .. "'")
                end
            end
            if word == "var" then
                order[#order + 1] = { kind = "modulevar", field = f }
            else
                current.members[#current.members + 1] = { kind = "field", field = f }
            end
        elseif word == "array" then
            local parts = split(rest, ";")
            local a = { name = parts[1], fkind = parts[2], length = tonumber(parts[3]) }
            current.members[#current.members + 1] = { kind = "array", field = a }
        elseif word == "const" then
            local name, value = rest:match("^(%S+)%s+(%S+)$")
            if current == moduleOwner then
                order[#order + 1] = { kind = "moduleconst", name = name, value = value }
            else
                current.members[#current.members + 1] = { kind = "const", name = name, value = value }
            end
        else
            fail("unknown line '" .. text .. "'")
        end
    end
end

-- The classes by C++ type name, and each class's own type with those of the classes derived from
-- it: the classes an object may have been made as when a delete or collector of the class runs.
local classByType = {}
for _, c in ipairs(classes) do
    classByType[c.ctype] = c
end
local function madeAsTypes(c)
    local types = {}
    for _, d in ipairs(classes) do
        local t = d
        while t and t ~= c do
            t = classByType[t.base]
        end
        if t then
            types[#types + 1] = d.ctype
        end
    end
    return types
end

-- The check that an object of type name t is of its class for real ("real" option), with the
-- object's expression put in; nil when the class has none.
local function realCheck(t, object)
    local c = classByType[baseType(t)]
    if c and c.real then
        return (c.real:gsub("%$", function() return object end))
    end
    return nil
end

-- Output -----------------------------------------------------------------------------------------

local out = {}
local function emit(s)
    out[#out + 1] = s
end

local function ident(s)
    return (s:gsub("^%.", "_"):gsub("[^%w_]", "_"))
end

local function luaString(s)
    return '"' .. s:gsub('\\', '\\\\'):gsub('"', '\\"') .. '"'
end

-- The check expression of one argument at stack position i.
local function argCheck(a, i)
    local def = a.default and "1" or "0"
    if a.kind == "number" or a.kind == "integer" or a.kind == "flags" then
        return ("tolua_isnumber(L, %d, %s, &err)"):format(i, def)
    elseif a.kind == "boolean" then
        return ("tolua_isboolean(L, %d, %s, &err)"):format(i, def)
    elseif a.kind == "userdata" then
        return ("tolua_isuserdata(L, %d, %s, &err)"):format(i, def)
    elseif a.kind == "ptr" then
        return ("tolua_isusertype(L, %d, %s, %s, &err)"):format(i, luaString(a.type), def)
    elseif a.kind == "ptrnotnil" or a.kind == "ref" then
        return ("(!tolua_isvaluenil(L, %d, &err) && tolua_isusertype(L, %d, %s, %s, &err))"):format(
            i, i, luaString(a.type), def)
    elseif a.kind == "table2" then
        return ("tolua_istable(L, %d, %s, &err)"):format(i, def)
    end
    error("kind " .. a.kind)
end

-- The declaration converting argument k at stack position i.
local function argDecl(a, k, i)
    local function num()
        if a.default then
            return ("tolua_tonumber(L, %d, %s)"):format(i, a.default)
        end
        return ("tolua_tonumber(L, %d, 0)"):format(i)
    end
    if a.kind == "number" then
        return ("const float a%d = static_cast<float>(%s);"):format(k, num())
    elseif a.kind == "integer" then
        return ("const int32 a%d = qjb2::ToInteger(%s);"):format(k, num())
    elseif a.kind == "flags" then
        return ("const uint32 a%d = qjb2::ToFlags(%s);"):format(k, num())
    elseif a.kind == "boolean" then
        return ("const bool a%d = tolua_toboolean(L, %d, %s) != 0;"):format(k, i, a.default or "0")
    elseif a.kind == "userdata" then
        return ("void* const a%d = qjb2::ToAddress(L, %d);"):format(k, i)
    elseif a.kind == "ptr" or a.kind == "ptrnotnil" then
        return ("%s* const a%d = static_cast<%s*>(tolua_tousertype(L, %d, nullptr));"):format(
            cpp(a.type), k, cpp(a.type), i)
    elseif a.kind == "ref" then
        return ("%s& a%d = *static_cast<%s*>(tolua_tousertype(L, %d, nullptr));"):format(cpp(a.type), k, cpp(a.type), i)
    elseif a.kind == "table2" then
        local t = cpp(baseType(a.type))
        return ("%s a%d[2];\n        if (!qjb2::ReadPairArray<%s>(L, %d, a%d, \"%s\", &err))\n            goto lerror;"):format(
            t, k, t, i, k, t)
    end
    error("kind " .. a.kind)
end

local function selfType(entry, owner)
    return entry.self
end

local wrapperCount = 0

-- Writes the wrapper functions of one name, one per variant in the order placed, and returns
-- their C names in that order. Each variant tries its own arguments and hands a mismatch to the
-- variant placed before it; the first raises the function error. Registered in that order, the
-- last placed is the one Lua reaches. prefix names the class in C identifiers.
local function emitVariants(prefix, owner, name, variants, isModule, ctorLocal)
    local names = {}
    for v = 1, #variants do
        names[v] = ("w_%s_%s%s_%d"):format(prefix, ident(name), ctorLocal and "_local" or "", v)
    end
    for v = 1, #variants do
        local e = variants[v]
        wrapperCount = wrapperCount + 1
        local luaName = e.name
        local selfKind = e.self
        local first = 1
        local checks = {}
        if not isModule then
            first = 2
            if selfKind == "class" then
                checks[#checks + 1] = ("tolua_isusertable(L, 1, %s, 0, &err)"):format(luaString(owner.ctype))
            else
                checks[#checks + 1] = ("qjb2::IsSelf(L, %s, &err)"):format(luaString(selfKind))
            end
        end
        for k, a in ipairs(e.args) do
            checks[#checks + 1] = argCheck(a, first + k - 1)
        end
        checks[#checks + 1] = ("qjb2::IsNoObject(L, %d, &err)"):format(first + #e.args)
        emit(("static int %s(lua_State* L)\n{\n    tolua_Error err;\n"):format(names[v]))
        emit("    if (!" .. table.concat(checks, " ||\n        !") .. ")\n        goto lerror;\n    {\n")
        if not isModule and selfKind ~= "class" then
            emit(("        %s* const self = static_cast<%s*>(qjb2::ToSelf(L));\n"):format(cpp(selfKind),
                cpp(selfKind)))
        end
        local callArgs = {}
        for k, a in ipairs(e.args) do
            emit("        " .. argDecl(a, k, first + k - 1) .. "\n")
            emit(("        (void)a%d;\n"):format(k))
            callArgs[#callArgs + 1] = "a" .. k
        end
        if not isModule and selfKind ~= "class" then
            local shown = luaName == ".sub" and "operator-" or luaName
            -- A self of another class than the wrapper's (a cast to it) is no self of the wrapper.
            local real = realCheck(selfKind, "self")
            emit(("        if (!self || !qjb2::TLiveObjects::Get().Holds(self, qjb2::SizeOf<%s>())%s)\n            tolua_error(L, \"invalid 'self' in function '%s'\", nullptr);\n"):format(
                cpp(selfKind), real and (" || !(" .. real .. ")") or "", shown))
        end
        -- A function of a non-const self may change it, as a field write does: a read-only object
        -- (the library's constant globals, reached through a cast) is refused the same way. Its
        -- delete is refused as an object the script does not own.
        if not isModule and selfKind ~= "class" and e.name ~= "delete" and not selfKind:match("^const ") then
            local shown = luaName == ".sub" and "operator-" or luaName
            emit(("        qjb2::RefuseReadOnlySelf(L, self, %s);\n"):format(luaString(shown)))
        end
        -- An object argument whose storage is gone, or which is not of its class for real, is
        -- refused like one of the wrong type.
        for k, a in ipairs(e.args) do
            if a.kind == "ptr" or a.kind == "ptrnotnil" or a.kind == "ref" then
                local address = a.kind == "ref" and ("&a%d"):format(k) or ("a%d"):format(k)
                local real = realCheck(a.type, address)
                emit(("        if (!qjb2::IsLive(%s, qjb2::SizeOf<%s>())%s)\n            qjb2::RaiseArgument(L, %s, %d, %s);\n"):format(address,
                    cpp(a.type), real and (" || (%s && !(%s))"):format(address, real) or "", luaString(luaName), first + k - 1,
                    luaString(baseType(a.type))))
                -- An object Box2D may write into (a non-const one) is never a read-only one.
                if not a.type:match("^const ") then
                    emit(("        qjb2::RefuseReadOnlyArgument(L, %s, %s, %d, %s);\n"):format(address,
                        luaString(luaName), first + k - 1, luaString(baseType(a.type))))
                end
            end
        end
        for _, c in ipairs(e.checks) do
            emit(("        if (!(%s))\n            qjb2::RaiseArgument(L, %s, %d, %s);\n"):format(c.cond,
                luaString(luaName), c.index, luaString(c.expected)))
        end
        if e.name == "delete" and not isModule then
            -- Only what the script owns is the script's to destroy: never a library global, an
            -- object of Box2D's or of another object, nor one made as an unrelated class.
            local types = madeAsTypes(classByType[baseType(selfKind)])
            for i, t in ipairs(types) do
                types[i] = luaString(t)
            end
            emit(("        static const char* const kMadeAs[] = {%s};\n"):format(table.concat(types, ", ")))
            emit(("        if (!qjb2::TLiveObjects::Get().OwnedByScript(self, kMadeAs, %d))\n            qjb2::RaiseNotOwned(L, \"delete\");\n"):format(
                #types))
            emit("        qjb2::RetireDeleted(L, self);\n")
        end
        if e.pre then
            emit("        " .. e.pre .. ";\n")
        end
        local call = e.call
        if not call then
            local list = table.concat(callArgs, ", ")
            if e.result.kind == "new" then
                call = ("new %s(%s)"):format(cpp(owner.ctype), list)
            elseif isModule then
                call = ("%s(%s)"):format(luaName, list)
            else
                call = ("self->%s(%s)"):format(luaName, list)
            end
        end
        local r = e.result
        local results = 1
        if r.kind == "-" then
            emit("        " .. call .. ";\n")
            results = 0
        elseif r.kind == "number" then
            emit(("        tolua_pushnumber(L, static_cast<lua_Number>(%s));\n"):format(call))
        elseif r.kind == "boolean" then
            emit(("        tolua_pushboolean(L, (%s) ? 1 : 0);\n"):format(call))
        elseif r.kind == "userdata" then
            emit(("        tolua_pushuserdata(L, (void*)(%s));\n"):format(call))
        elseif r.kind == "obj" then
            emit(("        qjb2::PushBorrowed(L, (const void*)(%s), %s, qjb2::SizeOf<%s>());\n"):format(call,
                luaString(r.type), cpp(r.type)))
        elseif r.kind == "ref" then
            emit(("        qjb2::PushBorrowed(L, (const void*)&(%s), %s, qjb2::SizeOf<%s>());\n"):format(call,
                luaString(r.type), cpp(r.type)))
        elseif r.kind == "copy" then
            local t = cpp(baseType(r.type))
            emit(("        qjb2::PushOwned(L, new %s(%s), %s, sizeof(%s), true);\n"):format(t, call,
                luaString(baseType(r.type)), t))
        elseif r.kind == "new" then
            emit(("        qjb2::PushOwned(L, (void*)(%s), %s, sizeof(%s), %s);\n"):format(call, luaString(owner.ctype),
                cpp(owner.ctype), ctorLocal and "true" or "false"))
        end
        for k, a in ipairs(e.args) do
            if a.kind == "table2" then
                emit(("        qjb2::WritePairArray<%s>(L, %d, a%d, %s);\n"):format(cpp(baseType(a.type)), first + k - 1,
                    k, luaString(baseType(a.type))))
            end
        end
        emit(("    }\n    return %d;\nlerror:\n"):format(results))
        if v > 1 then
            emit(("    return %s(L);\n}\n\n"):format(names[v - 1]))
        else
            emit(("    tolua_error(L, \"#ferror in function '%s'.\", &err);\n    return 0;\n}\n\n"):format(luaName))
        end
    end
    return names
end

-- Field accessors. Kinds: n, i32, i16, u16, u8, u32, bool, lud, "value T", "ptr T".
local fieldStored = false
local function fieldGet(kind, expr)
    if kind == "n" then
        return ("tolua_pushnumber(L, static_cast<lua_Number>(%s));"):format(expr)
    elseif kind == "i32" or kind == "i16" or kind == "u16" or kind == "u8" or kind == "u32" then
        return ("tolua_pushnumber(L, static_cast<lua_Number>(%s));"):format(expr)
    elseif kind == "bool" then
        return ("tolua_pushboolean(L, (%s) ? 1 : 0);"):format(expr)
    elseif kind == "lud" then
        return ("tolua_pushuserdata(L, (void*)(%s));"):format(expr)
    elseif kind == "str" then
        return ("const char* const text = %s;\n    if (text)\n        lua_pushstring(L, text);\n    else\n        lua_pushnil(L);"):format(expr)
    end
    local vt = kind:match("^value (.+)$")
    if vt then
        return ("qjb2::PushBorrowed(L, (const void*)&(%s), %s, qjb2::SizeOf<%s>());"):format(expr, luaString(vt), cpp(vt))
    end
    local pt = kind:match("^ptr (.+)$")
    if pt and fieldStored then
        return ("qjb2::PushStored(L, (const void*)(%s), %s);"):format(expr, luaString(pt))
    elseif pt then
        return ("qjb2::PushBorrowed(L, (const void*)(%s), %s, qjb2::SizeOf<%s>());"):format(expr, luaString(pt), cpp(pt))
    end
    fail("field kind " .. kind)
end

local numericTypes = {
    n = "static_cast<float>(tolua_tonumber(L, 2, 0))",
    i32 = "qjb2::ToInteger(tolua_tonumber(L, 2, 0))",
    i16 = "static_cast<int16>(static_cast<uint16>(static_cast<uint32>(qjb2::ToInteger(tolua_tonumber(L, 2, 0)))))",
    u16 = "static_cast<uint16>(static_cast<uint32>(qjb2::ToInteger(tolua_tonumber(L, 2, 0))))",
    u8 = "static_cast<uint8>(static_cast<uint32>(qjb2::ToInteger(tolua_tonumber(L, 2, 0))))",
    u32 = "qjb2::ToFlags(tolua_tonumber(L, 2, 0))",
}

-- Check and conversion of the value at position 2 for a setter; returns check, value expression.
local function fieldSet(kind)
    if numericTypes[kind] then
        return "tolua_isnumber(L, 2, 0, &err)", numericTypes[kind]
    elseif kind == "bool" then
        return "tolua_isboolean(L, 2, 0, &err)", "(tolua_toboolean(L, 2, 0) != 0)"
    elseif kind == "lud" then
        return "tolua_isuserdata(L, 2, 0, &err)", "qjb2::ToAddress(L, 2)"
    elseif kind == "str" then
        -- A stored pointer into a script string would outlive the string: never assigned.
        return "qjb2::RefuseAssignment(&err)", "0"
    end
    local vt = kind:match("^value (.+)$")
    if vt then
        return ("(!tolua_isvaluenil(L, 2, &err) && tolua_isusertype(L, 2, %s, 0, &err))"):format(luaString(vt)),
            ("*static_cast<%s*>(tolua_tousertype(L, 2, nullptr))"):format(cpp(vt))
    end
    local pt = kind:match("^ptr (.+)$")
    if pt then
        return ("tolua_isusertype(L, 2, %s, 0, &err)"):format(luaString(pt)),
            ("reinterpret_cast<%s*>(tolua_tousertype(L, 2, nullptr))"):format(cpp(pt))
    end
    fail("field kind " .. kind)
end

local function emitField(c, f)
    -- Class fields are named after their type and field, module variables after themselves.
    local suffix = c and (c.ctype .. "_" .. ident(f.name)) or ident(f.name)
    local get = "tolua_get_" .. suffix
    local set = "tolua_set_" .. suffix
    local selfDecl = ""
    local expr = f.get or ("self->" .. f.name)
    local writeDecl = ""
    if c then
        -- The class's const name: its const and plain objects and those of derived classes pass.
        local selfType = luaString("const " .. c.ctype)
        selfDecl = ("    %s* const self = static_cast<%s*>(qjb2::FieldSelf(L, %s, %s, sizeof(%s)));\n    (void)self;\n"):format(
            cpp(c.ctype), cpp(c.ctype), luaString(f.name), selfType, cpp(c.ctype))
        writeDecl = ("    %s* const self = static_cast<%s*>(qjb2::FieldSelfForWrite(L, %s, %s, sizeof(%s)));\n    (void)self;\n"):format(
            cpp(c.ctype), cpp(c.ctype), luaString(f.name), selfType, cpp(c.ctype))
    end
    -- A definition's pointers are what a script stored there: the objects may be gone since.
    -- An object cast to the class without being one is no self of its fields either.
    local real = c and realCheck(c.ctype, "self")
    if real then
        local refuse = ("    if (!(%s))\n        qjb2::RaiseFieldSelf(L, %s);\n"):format(real, luaString(f.name))
        selfDecl = selfDecl .. refuse
        writeDecl = writeDecl .. refuse
    end
    fieldStored = c ~= nil and c.lname:match("Def$") ~= nil
    emit(("static int %s(lua_State* L)\n{\n%s    %s\n    return 1;\n}\n\n"):format(get, selfDecl, fieldGet(f.fkind, expr)))
    fieldStored = false
    if f.readonly then
        return get, nil
    end
    local check, value = fieldSet(f.fkind)
    local store = f.set and f.set:gsub("%$v", "v") or ((f.get or ("self->" .. f.name)) .. " = v")
    emit(("static int %s(lua_State* L)\n{\n%s    tolua_Error err;\n    if (!%s)\n        tolua_error(L, \"#vinvalid type in variable assignment.\", &err);\n    const auto& v = %s;\n    (void)v;\n    %s;\n    return 0;\n}\n\n"):format(
        set, writeDecl, check, value, store))
    return get, set
end

local function emitArray(c, a)
    local get = ("tolua_get_%s_%s"):format(c.ctype, ident(a.name))
    local set = ("tolua_set_%s_%s"):format(c.ctype, ident(a.name))
    local function head(write)
        local real = realCheck(c.ctype, "self")
        return ("    %s* const self = static_cast<%s*>(qjb2::ArraySelf(L, %s, %s, sizeof(%s)));\n%s    const int index = qjb2::ArrayIndex(L, %d);\n"):format(
            cpp(c.ctype), cpp(c.ctype), write and "true" or "false", get, cpp(c.ctype),
            real and ("    if (!(%s))\n        tolua_error(L, \"invalid 'self' in array indexing\", nullptr);\n"):format(real) or "",
            a.length)
    end
    local elem = ("self->%s[index]"):format(a.name)
    emit(("static int %s(lua_State* L)\n{\n%s    %s\n    return 1;\n}\n\n"):format(get, head(false), fieldGet(a.fkind, elem)))
    local store
    if a.fkind == "n" then
        store = elem .. " = static_cast<float>(tolua_tonumber(L, 3, 0));"
    elseif a.fkind == "u8" then
        store = elem .. " = static_cast<uint8>(static_cast<uint32>(qjb2::ToInteger(tolua_tonumber(L, 3, 0))));"
    else
        local vt = a.fkind:match("^value (.+)$")
        -- An element is never read through a missing object: a value that is no object of the
        -- element's type is refused as a field assignment would be.
        store = ("tolua_Error err;\n    if (tolua_isvaluenil(L, 3, &err) || !tolua_isusertype(L, 3, %s, 0, &err))\n        tolua_error(L, \"#vinvalid type in variable assignment.\", &err);\n    %s = *static_cast<%s*>(tolua_tousertype(L, 3, nullptr));"):format(
            luaString(vt), elem, cpp(vt))
    end
    emit(("static int %s(lua_State* L)\n{\n%s    %s\n    return 0;\n}\n\n"):format(set, head(true), store))
    return get, set
end

emit("// Generated by genBindings.lua from box2d.bindings; do not edit.\n")
emit("#include \"bindings/box2dSupport.h\"\n\n#include <iterator>\n\n")
emit("namespace\n{\n\n")

-- Collectors.
for _, c in ipairs(classes) do
    if c.gc then
        -- A box registered for collection whose object the script does not own (tolua's
        -- takeownership of a borrowed object) frees nothing. The object leaves the registry
        -- before its storage goes.
        local types = madeAsTypes(c)
        for i, t in ipairs(types) do
            types[i] = luaString(t)
        end
        local head = ("static int tolua_collect_%s(lua_State* L)\n{\n    %s* const self = static_cast<%s*>(tolua_tousertype(L, 1, nullptr));\n    static const char* const kMadeAs[] = {%s};\n    if (!self || !qjb2::TLiveObjects::Get().OwnedByScript(self, kMadeAs, %d))\n        return 0;\n    qjb2::TLiveObjects::Get().Retire(self);\n"):format(
            c.ctype, cpp(c.ctype), cpp(c.ctype), table.concat(types, ", "), #types)
        if c.gc == "yes" then
            emit(head .. "    delete self;\n    return 0;\n}\n\n")
        elseif c.gc:find("(", 1, true) then
            emit(head .. ("    %s;\n    return 0;\n}\n\n"):format(c.gc))
        else
            emit(head .. ("    %s(self);\n    return 0;\n}\n\n"):format(c.gc))
        end
    end
end

-- Wrappers and accessors, remembering what to register.
local registrations = {}
for _, c in ipairs(classes) do
    local regs = {}
    registrations[c] = regs
    local ctorDone = false
    for _, m in ipairs(c.members) do
        if m.kind == "ctor" then
            if not ctorDone then
                ctorDone = true
                local newNames = emitVariants(c.ctype, c, "new", c.ctors, false, false)
                local localNames = emitVariants(c.ctype, c, "new", c.ctors, false, true)
                wrapperCount = wrapperCount - #c.ctors -- new_local and .call count with new
                -- One triple per constructor, in the order placed.
                for k = 1, #c.ctors do
                    regs[#regs + 1] = ("qjb2::RegisterFunction(L, \"new\", %s);"):format(newNames[k])
                    regs[#regs + 1] = ("qjb2::RegisterFunction(L, \"new_local\", %s);"):format(localNames[k])
                    regs[#regs + 1] = ("qjb2::RegisterFunction(L, \".call\", %s);"):format(localNames[k])
                end
            end
        elseif m.kind == "fn" then
            local variants = c.byName[m.name]
            local wrappers = emitVariants(c.ctype, c, m.name, variants, false, false)
            for v, e in ipairs(variants) do
                if e.self == "class" then
                    regs[#regs + 1] = ("qjb2::RegisterFunction(L, %s, %s);"):format(luaString(m.name), wrappers[v])
                else
                    regs[#regs + 1] = ("qjb2::RegisterMethod(L, %s, %s, %s);"):format(luaString(m.name),
                        wrappers[v], luaString(baseType(e.self)))
                end
            end
        elseif m.kind == "field" then
            local get, set = emitField(c, m.field)
            regs[#regs + 1] = ("tolua_variable(L, %s, %s, %s);"):format(luaString(m.field.name), get, set or "nullptr")
        elseif m.kind == "array" then
            local get, set = emitArray(c, m.field)
            regs[#regs + 1] = ("tolua_array(L, %s, %s, %s);"):format(luaString(m.field.name), get, set)
        elseif m.kind == "const" then
            regs[#regs + 1] = ("tolua_constant(L, %s, %s);"):format(luaString(m.name), m.value)
        end
    end
end

local moduleRegs = {}
for _, o in ipairs(order) do
    if o.kind == "modulefn" then
        local wrappers = emitVariants("b2", moduleOwner, o.name, moduleOwner.byName[o.name], true, false)
        local lines = {}
        for v = 1, #wrappers do
            lines[v] = ("qjb2::RegisterFunction(L, %s, %s);"):format(luaString(o.name), wrappers[v])
        end
        moduleRegs[o] = table.concat(lines, "\n    ")
    elseif o.kind == "modulevar" then
        local get, set = emitField(nil, o.field)
        moduleRegs[o] = ("tolua_variable(L, %s, %s, %s);"):format(luaString(o.field.name), get, set or "nullptr")
    elseif o.kind == "moduleconst" then
        moduleRegs[o] = ("tolua_constant(L, %s, %s);"):format(luaString(o.name), o.value)
    end
end

emit("void tolua_reg_types(lua_State* L)\n{\n")
for _, c in ipairs(classes) do
    emit(("    tolua_usertype(L, %s);\n"):format(luaString(c.ctype)))
end
for _, t in ipairs(extraTypes) do
    emit(("    tolua_usertype(L, %s);\n"):format(luaString(t)))
end
emit("}\n\n")

-- The classes checked for real, for the casts: a cast to one of them takes an object that is one.
local realNames = {}
for _, c in ipairs(classes) do
    if c.real then
        emit(("static bool tolua_real_%s(const void* object)\n{\n    %s* const self = static_cast<%s*>(const_cast<void*>(object));\n    return qjb2::TLiveObjects::Get().Holds(self, qjb2::SizeOf<%s>()) && (%s);\n}\n\n"):format(
            c.ctype, cpp(c.ctype), cpp(c.ctype), cpp(c.ctype), realCheck(c.ctype, "self")))
        realNames[#realNames + 1] = ("{%s, tolua_real_%s}"):format(luaString(c.ctype), c.ctype)
    end
end
emit(("const qjb2::TRealClass kRealClasses[] = {%s};\n\n"):format(table.concat(realNames, ",\n    ")))

-- The classes of plain numbers, for the casts: a script's value of one is taken as another that
-- its storage holds. Such a class has no base, no class derived from it and no check for real,
-- and its fields and arrays are all numbers ("n", Box2D's float) or values of such classes,
-- without accessors of their own (a field with a check keeps a rule a reinterpretation would
-- pass by). The description is checked against the C++ class: it must hold nothing else.
local derivedFrom = {}
for _, c in ipairs(classes) do
    if c.base ~= "" then
        derivedFrom[c.base] = true
    end
end
local numberParts = {}
local function plainNumbers(t)
    if numberParts[t] ~= nil then
        return numberParts[t] ~= false
    end
    numberParts[t] = false
    local c = classByType[t]
    if not c or c.base ~= "" or derivedFrom[t] or c.real then
        return false
    end
    local parts = {}
    for _, m in ipairs(c.members) do
        if m.kind == "field" or m.kind == "array" then
            local f = m.field
            local vt = f.fkind:match("^value (.+)$")
            if f.get or f.set or f.readonly or not (f.fkind == "n" or (vt and plainNumbers(vt))) then
                return false
            end
            parts[#parts + 1] = ("%d * sizeof(%s)"):format(f.length or 1, vt and cpp(vt) or "float")
        end
    end
    if #parts == 0 then
        return false
    end
    numberParts[t] = parts
    return true
end
local numberNames = {}
for _, c in ipairs(classes) do
    if plainNumbers(c.ctype) then
        emit(("static_assert(sizeof(%s) == %s, \"%s holds more than the numbers described\");\n"):format(
            cpp(c.ctype), table.concat(numberParts[c.ctype], " + "), c.ctype))
        numberNames[#numberNames + 1] = ("{%s, sizeof(%s)}"):format(luaString(c.ctype), cpp(c.ctype))
    end
end
emit(("const qjb2::TNumberClass kNumberClasses[] = {%s};\n\n"):format(table.concat(numberNames, ",\n    ")))

emit("} // namespace\n\n")

emit("int tolua_Box2D_open(lua_State* L)\n{\n    qjb2::PrepareLibrary();\n    qjb2::ForgetUserTypes();\n    qjb2::AddLibraryGlobals();\n    tolua_open(L);\n    qjb2::GuardModuleEvents(L, \"b2\", false);\n    qjb2::GuardTakeOwnership(L);\n    qjb2::GuardToluaHelpers(L, {kRealClasses, std::size(kRealClasses), kNumberClasses, std::size(kNumberClasses)});\n    tolua_reg_types(L);\n")
emit("    tolua_module(L, nullptr, 0);\n    tolua_beginmodule(L, nullptr);\n")
emit("    tolua_module(L, \"b2\", 1);\n    tolua_beginmodule(L, \"b2\");\n")
local nonEmpty = 0
for _, o in ipairs(order) do
    if o.kind == "class" then
        local c = o.class
        emit(("    tolua_cclass(L, %s, %s, %s, %s);\n"):format(luaString(c.lname), luaString(c.ctype), luaString(c.base),
            c.gc and ("tolua_collect_" .. c.ctype) or "nullptr"))
        emit(("    tolua_beginmodule(L, %s);\n"):format(luaString(c.lname)))
        for _, r in ipairs(registrations[c]) do
            emit("        " .. r .. "\n")
        end
        emit("    tolua_endmodule(L);\n")
        if c.functions or c.ctors then
            nonEmpty = nonEmpty + 1
        end
    else
        emit("    " .. moduleRegs[o] .. "\n")
    end
end
emit("    tolua_endmodule(L);\n    tolua_endmodule(L);\n    qjb2::GuardModuleEvents(L, \"b2\", true);\n")
local typeNames = {}
for _, c in ipairs(classes) do
    typeNames[#typeNames + 1] = luaString(c.ctype)
end
emit(("    static const char* const kTypes[] = {%s};\n    qjb2::InstallFastAccess(L, kTypes, %d);\n    return 1;\n}\n\n"):format(
    table.concat(typeNames, ", "), #typeNames))
emit(("// %d classes, %d wrappers.\nextern const int kBox2DClassCount = %d;\nextern const int kBox2DWrapperCount = %d;\n"):format(
    #classes, wrapperCount, #classes, wrapperCount))

local f = assert(io.open(outputPath, "w"))
f:write(table.concat(out))
f:close()
