-- The cells of the number sweep over module b2, made from the module's description: every field
-- and array element a script may write, on every kind of record a script reaches (by the
-- functions and fields that hand records out, and by the casts the module takes), and every
-- number argument of every function, each with the ends of the ranges; a written record goes to
-- every function that takes it, wherever it was reached, and its own functions run on it; the
-- functions of a base class run on an object of each derived class, and an argument of a base
-- class is given one (the scene's, the script's set up and as made). Loaded into a state that
-- ran the scene; Cells(description) returns the list of {group, label, code}, each code run in a
-- fresh state after the scene.

local Sweep = {}

local kValues = {
    {"INT_MIN", "-2 ^ 31"}, {"INT_MAX", "2 ^ 31 - 1"}, {"-1", "-1"}, {"0", "0"}, {"NaN", "0 / 0"},
    {"+inf", "1 / 0"}, {"-inf", "-1 / 0"}, {"1e30", "1e30"}, {"-1e30", "-1e30"},
}
Sweep.values = kValues

local kNumericFields = {n = true, i32 = true, i16 = true, u16 = true, u8 = true, u32 = true}
local kMaxDepth = 4
local kReachesPerClass = 8

local function trim(s)
    -- Without patterns anchored at the end, which try every position of the long lines.
    local first = s:find("%S")
    if not first then
        return ""
    end
    local last = #s
    while s:byte(last) <= 32 do
        last = last - 1
    end
    return s:sub(first, last)
end

local function split(s, sep)
    local parts = {}
    for part in (s .. sep):gmatch("(.-)" .. sep:gsub("%p", "%%%0")) do
        parts[#parts + 1] = trim(part)
    end
    return parts
end

local function baseType(t)
    return (t:gsub("^const%s+", ""))
end

local function parseArg(text)
    text = trim((text:gsub("%s*=.*$", "")))
    if text == "number" or text == "integer" or text == "flags" or text == "boolean" or text == "userdata" then
        return {kind = text}
    elseif text:match("^table2 ") then
        return {kind = "table2", type = baseType(trim(text:sub(8)))}
    elseif text:match(" or nil$") then
        return {kind = "object", type = baseType(trim(text:sub(1, -8)))}
    elseif text:match(" not nil$") then
        return {kind = "object", type = baseType(trim(text:sub(1, -9)))}
    end
    return {kind = "object", type = baseType(text)}
end

--- The description read as the generator reads it: classes by C type, in order, with their
--- fields, arrays, functions and options, and the module's functions and variables.
function Sweep.Parse(text)
    local D = {classes = {}, byType = {}, module = {lname = "b2", ctype = "b2", fns = {}, fields = {}, arrays = {}}}
    local current
    for line in (text .. "\n"):gmatch("(.-)\n") do
        local comment = line:find("--", 1, true)
        local body = trim(comment and line:sub(1, comment - 1) or line)
        local word, rest = body:match("^(%S+)%s*(.*)$")
        if word == "class" then
            local p = split(rest, ";")
            current = {lname = p[1], ctype = p[2], fields = {}, arrays = {}, fns = {}}
            for i = 3, #p do
                local key, value = p[i]:match("^(%a+)%s+(.+)$")
                if key == "base" or key == "real" then
                    current[key] = value
                end
            end
            D.classes[#D.classes + 1] = current
            D.byType[current.ctype] = current
        elseif word == "module" then
            current = D.module
        elseif word == "end" then
            current = nil
        elseif word == "new" then
            if split(rest, ";")[1] == "-" then
                current.made = true
            end
        elseif word == "field" or word == "var" then
            local p = split(rest, ";")
            local f = {name = p[1], kind = p[2], var = word == "var"}
            for i = 3, #p do
                if p[i] == "ro" then
                    f.ro = true
                end
            end
            table.insert(current.fields, f)
        elseif word == "array" then
            local p = split(rest, ";")
            table.insert(current.arrays, {name = p[1], kind = p[2], length = tonumber(p[3])})
        elseif word == "fn" then
            local p = split(rest, ";")
            local args = {}
            if p[3] ~= "-" then
                for _, a in ipairs(split(p[3], ",")) do
                    args[#args + 1] = parseArg(a)
                end
            end
            table.insert(current.fns, {name = p[1], self = p[2], args = args, result = p[4]})
        end
    end
    return D
end

--- The class and its bases, nearest first.
local function lineage(D, ctype)
    local list = {}
    local c = D.byType[ctype]
    while c do
        list[#list + 1] = c
        c = c.base and D.byType[c.base]
    end
    return list
end

local function derivesFrom(D, ctype, ancestor)
    for _, c in ipairs(lineage(D, ctype)) do
        if c.ctype == ancestor then
            return true
        end
    end
    return false
end

local function typeOf(object)
    return baseType(tolua.type(object))
end

--- Whether the module takes object as an object of its box's class for real: a getter of the
--- class answers (a field read or a function without arguments that has a result).
local function accepted(D, object)
    for _, c in ipairs(lineage(D, typeOf(object))) do
        for _, f in ipairs(c.fields) do
            return (pcall(function() return object[f.name] end))
        end
        for _, fn in ipairs(c.fns) do
            if #fn.args == 0 and fn.result ~= "-" and fn.self ~= "class" and fn.name ~= "delete" then
                return (pcall(function() return object[fn.name](object) end))
            end
        end
    end
    -- Nothing tells: no reach.
    return false
end

--- Every record the roots lead to: {type, code, root, step, const} by class, breadth first, the
--- reaches of a class each through another kind of step.
function Sweep.Explore(D, roots)
    Sweep.refusedCasts, Sweep.reinterpretations = 0, {}
    local reaches, seenStep, seenObject = {}, {}, {}
    local queue = {}
    local function add(object, code, root, step, depth)
        if object == nil or type(object) ~= "userdata" then
            return
        end
        local t = typeOf(object)
        local key = tostring(object) .. " " .. tolua.type(object)
        if seenObject[key] or not D.byType[t] then
            return
        end
        seenObject[key] = true
        local list = reaches[t] or {}
        reaches[t] = list
        if #list < kReachesPerClass and not seenStep[t .. " " .. step] then
            seenStep[t .. " " .. step] = true
            list[#list + 1] = {type = t, code = code, root = root, step = step,
                               const = tolua.type(object):match("^const ") ~= nil}
        end
        queue[#queue + 1] = {object = object, code = code, root = root, depth = depth}
    end
    for _, r in ipairs(roots) do
        add(r.object, r.code, r, "root " .. r.code, 0)
    end
    local i = 1
    while i <= #queue do
        local q = queue[i]
        i = i + 1
        local object, t = q.object, typeOf(q.object)
        if q.depth < kMaxDepth then
            for _, c in ipairs(lineage(D, t)) do
                for _, fn in ipairs(c.fns) do
                    -- Getters, those of an index (a child, a vertex, a proxy) asked for the first.
                    local rt = fn.result:match("^(.-)%s+obj$") or fn.result:match("^(.-)%s+ref$")
                    local indices = {}
                    for k, a in ipairs(fn.args) do
                        indices[k] = a.kind == "integer" and "0" or nil
                    end
                    if rt and #indices == #fn.args and fn.self ~= "class" then
                        local zeros = {}
                        for k = 1, #fn.args do
                            zeros[k] = 0
                        end
                        local ok, r = pcall(function() return object[fn.name](object, unpack(zeros)) end)
                        if ok then
                            add(r, q.code .. ":" .. fn.name .. "(" .. table.concat(indices, ", ") .. ")", q.root,
                                c.ctype .. ":" .. fn.name, q.depth + 1)
                        end
                    end
                end
                for _, f in ipairs(c.fields) do
                    if f.kind:match("^value ") or f.kind:match("^ptr ") then
                        local ok, r = pcall(function() return object[f.name] end)
                        if ok then
                            add(r, q.code .. "." .. f.name, q.root, c.ctype .. "." .. f.name, q.depth + 1)
                        end
                    end
                end
                for _, a in ipairs(c.arrays) do
                    if a.kind:match("^value ") then
                        local ok, r = pcall(function() return object[a.name][0] end)
                        if ok then
                            add(r, q.code .. "." .. a.name .. "[0]", q.root, c.ctype .. "." .. a.name, q.depth + 1)
                        end
                    end
                end
            end
            -- Casts to every class: the module takes a record as its own class (a const one as
            -- its plain class), a base, and a derived class or another class checked for real
            -- when the record is one; every other reinterpretation is refused at the cast. The
            -- runtime gives an address one box and a cast gives it the class cast to: the box gets
            -- its class back after each, by the runtime's own cast (the harness's rawcast).
            local own = tolua.type(object)
            for _, d in ipairs(D.classes) do
                if d.ctype ~= own then
                    local ok, cast = pcall(tolua.cast, object, d.ctype)
                    if ok and cast and accepted(D, cast) then
                        add(cast, "tolua.cast(" .. q.code .. ", '" .. d.ctype .. "')", q.root,
                            "cast " .. t .. " " .. d.ctype, q.depth + 1)
                        -- A record checked for real is no object of a class unrelated to it that
                        -- has no check of its own (its storage would be written as that class).
                        if D.byType[t].real and not d.real and not derivesFrom(D, t, d.ctype) and
                            not derivesFrom(D, d.ctype, t) then
                            Sweep.reinterpretations[#Sweep.reinterpretations + 1] =
                                q.code .. " (" .. t .. ") taken as " .. d.ctype
                        end
                    elseif not ok then
                        Sweep.refusedCasts = Sweep.refusedCasts + 1
                    end
                    rawcast(object, own)
                end
            end
        end
    end
    return reaches
end

--- The first reach of an object of class ctype or of one derived from it, preferring the
--- scene's own roots for arguments.
local function argumentCode(D, reaches, ctype)
    local best
    for _, c in ipairs(D.classes) do
        if derivesFrom(D, c.ctype, ctype) then
            for _, r in ipairs(reaches[c.ctype] or {}) do
                if not r.const and (not best or (r.root.scene and not best.root.scene)) then
                    best = r
                end
            end
        end
    end
    return best and best.code or "nil"
end

local function defaultArgument(D, reaches, a)
    if a.kind == "number" then
        return "0.5"
    elseif a.kind == "integer" then
        return "0"
    elseif a.kind == "flags" then
        return "1"
    elseif a.kind == "boolean" then
        return "true"
    elseif a.kind == "userdata" then
        return "nil"
    elseif a.kind == "table2" then
        local one = argumentCode(D, reaches, a.type)
        return "{" .. one .. ", " .. one .. "}"
    end
    return argumentCode(D, reaches, a.type)
end

local function callCode(owner, fn, selfCode, args)
    if owner.ctype == "b2" then
        return "b2." .. fn.name .. "(" .. table.concat(args, ", ") .. ")"
    end
    -- Through the class table of the function's class: an object's own class would answer with
    -- its own function where it has one (a polygon's mass, not the shape's).
    return "local s = " .. selfCode .. " b2." .. owner.lname .. "['" .. fn.name .. "'](" ..
        table.concat({"s", unpack(args)}, ", ") .. ")"
end

--- Calls of every function that takes an object of class t (or of a base of it) as an argument,
--- with code in that place and the other arguments at their defaults, and of every function of
--- t's class and bases on code itself: a record's written fields reach each function it goes to.
local function callsWith(D, reaches, t, code, asSelf)
    local lines = {}
    local owners = {D.module}
    for _, c in ipairs(D.classes) do
        owners[#owners + 1] = c
    end
    for _, owner in ipairs(owners) do
        for _, fn in ipairs(owner.fns) do
            for k, a in ipairs(fn.args) do
                if a.kind == "object" and derivesFrom(D, t, a.type) and fn.self ~= "class" and fn.name ~= "delete" then
                    local selfCode = owner.ctype ~= "b2" and argumentCode(D, reaches, baseType(fn.self)) or nil
                    if owner.ctype == "b2" or selfCode ~= "nil" then
                        local args = {}
                        for j, b in ipairs(fn.args) do
                            args[j] = j == k and code or defaultArgument(D, reaches, b)
                        end
                        lines[#lines + 1] = "pcall(function() " .. callCode(owner, fn, selfCode, args) .. " end)"
                    end
                end
            end
        end
    end
    if asSelf then
        for _, c in ipairs(lineage(D, t)) do
            for _, fn in ipairs(c.fns) do
                if fn.self ~= "class" and fn.name ~= "delete" then
                    local args = {}
                    for j, b in ipairs(fn.args) do
                        args[j] = defaultArgument(D, reaches, b)
                    end
                    lines[#lines + 1] = "pcall(function() " .. callCode(c, fn, code, args) .. " end)"
                end
            end
        end
    end
    return table.concat(lines, "\n")
end

--- Calls, after a write into a script's record, of every function that takes the record's class
--- (or a base of it): the record is used the way scripts use it.
local function useCode(D, reaches, root)
    if not root or not root.record then
        return ""
    end
    return callsWith(D, reaches, root.type, root.code)
end

-- What every cell runs last: the world steps, casts a ray and answers a query, and the scene's
-- trees check and rebuild themselves (what the cell did to them or their boxes shows there).
local kAfter = [[
local bodies = world:GetBodyCount()
for i = 1, 3 do world:Step(1 / 60, 8, 3) end
world:RayCast(rays, b2.Vec2(-20, 5), b2.Vec2(20, -5))
world:QueryAABB(query, queryArea)
assert(world:GetBodyCount() == bodies, 'the world lost bodies in its step')
for _, name in ipairs(sceneTrees) do
    local t = _G[name]
    pcall(t.Validate, t) pcall(t.RebuildBottomUp, t) pcall(t.Validate, t)
end
]]

--- The code with the script's made records it names made first.
local function withMade(code)
    local lines, seen = {"made = {}"}, {}
    for name in code:gmatch("made%.([%w_]+)") do
        if not seen[name] then
            seen[name] = true
            lines[#lines + 1] = "made." .. name .. " = b2." .. name .. "()"
        end
    end
    return table.concat(lines, " ") .. "\n" .. code
end

local function cell(group, label, code)
    return {group = group, label = label, code = withMade(code)}
end

--- The roots of the exploration: the scene's records (sceneRoots, and sceneRecords that scripts
--- fill and hand to functions), an object of every class made without arguments, and the module's
--- variables.
local function makeRoots(D)
    local roots = {}
    for _, name in ipairs(sceneRoots) do
        roots[#roots + 1] = {object = _G[name], code = name, scene = true}
    end
    for _, name in ipairs(sceneRecords) do
        roots[#roots + 1] = {object = _G[name], code = name, scene = true, record = true}
    end
    made = {}
    for _, c in ipairs(D.classes) do
        if c.made then
            made[c.lname] = b2[c.lname]()
            roots[#roots + 1] = {object = made[c.lname], code = "made." .. c.lname, record = true}
        end
    end
    for _, f in ipairs(D.module.fields) do
        roots[#roots + 1] = {object = b2[f.name], code = "b2." .. f.name}
    end
    for _, r in ipairs(roots) do
        r.type = r.object and typeOf(r.object)
    end
    return roots
end

--- The number of roots and of the scene's own among them (the first): each of those is explored in
--- a state of its own, since what the exploration calls and casts may leave the module refusing
--- records of the world it ran in; the script's records go together.
function Sweep.Roots(text)
    return #makeRoots(Sweep.Parse(text)), #sceneRoots
end

--- The reaches of roots first to last as lines of the root, type, step, const (0 or 1) and code.
function Sweep.ExploreRoots(text, first, last)
    local D = Sweep.Parse(text)
    local roots = makeRoots(D)
    local chosen = {}
    for i = first, last do
        chosen[#chosen + 1] = roots[i]
        roots[i].index = i
    end
    local lines = {}
    local reaches = Sweep.Explore(D, chosen)
    -- The refusals hold: casts are refused, and none of them takes a record as an unrelated class.
    assert(Sweep.refusedCasts > 0, "no cast was refused")
    assert(#Sweep.reinterpretations == 0, "casts reinterpreted records: " .. table.concat(Sweep.reinterpretations, "; "))
    for t, list in pairs(reaches) do
        for _, r in ipairs(list) do
            lines[#lines + 1] = table.concat({r.root.index, t, r.step, r.const and "1" or "0", r.code}, "\t")
        end
    end
    table.sort(lines)
    return table.concat(lines, "\n")
end

--- The cells from the roots' reaches (what ExploreRoots gave): field writes
--- grouped by the field's class, calls by the function's class ("b2" for the module's), each
--- making the script's records it names first.
function Sweep.Cells(text, explored)
    local D = Sweep.Parse(text)
    local roots = makeRoots(D)
    local reaches, seenStep = {}, {}
    for _, lines in ipairs(explored) do
        for line in (lines .. "\n"):gmatch("(.-)\n") do
            local root, t, step, const, code = line:match("^(.-)\t(.-)\t(.-)\t(.-)\t(.*)$")
            i = tonumber(root)
            if t and not seenStep[i .. " " .. t .. " " .. step] then
                local list = reaches[t] or {}
                reaches[t] = list
                if #list < kReachesPerClass then
                    seenStep[i .. " " .. t .. " " .. step] = true
                    list[#list + 1] = {type = t, code = code, root = roots[i], const = const == "1"}
                end
            end
        end
    end
    Sweep.reaches = reaches
    local cells = {}
    for _, c in ipairs(D.classes) do
        local targets = {}
        for _, f in ipairs(c.fields) do
            if kNumericFields[f.kind] and not f.ro then
                targets[#targets + 1] = {name = f.name, access = "." .. f.name}
            end
        end
        for _, a in ipairs(c.arrays) do
            if kNumericFields[a.kind] then
                targets[#targets + 1] = {name = a.name .. "[0]", access = "." .. a.name .. "[0]"}
                targets[#targets + 1] = {name = a.name .. "[" .. (a.length - 1) .. "]",
                                         access = "." .. a.name .. "[" .. (a.length - 1) .. "]"}
            end
        end
        if #targets > 0 then
            for _, d in ipairs(D.classes) do
                if derivesFrom(D, d.ctype, c.ctype) then
                    for _, r in ipairs(reaches[d.ctype] or {}) do
                        local use = useCode(D, reaches, r.root)
                        if not r.const then
                            -- The written record goes to every function that takes it, and its
                            -- own functions run on it, wherever it was reached (a cast, a part).
                            if r.root.record and r.code == r.root.code then
                                use = ""
                            end
                            use = use .. "\n" .. callsWith(D, reaches, r.type, "o", true)
                        end
                        for _, target in ipairs(targets) do
                            for _, v in ipairs(kValues) do
                                cells[#cells + 1] = cell(c.ctype, c.ctype .. "." .. target.name .. " = " .. v[1] ..
                                    " on " .. r.code,
                                    "local o = " .. r.code .. "\nlocal taken = pcall(function() o" .. target.access ..
                                    " = " .. v[2] .. " end)\n" .. use .. "\n" .. kAfter ..
                                    "return taken and 'taken' or 'refused'")
                            end
                        end
                    end
                end
            end
        end
    end
    local owners = {D.module}
    for _, c in ipairs(D.classes) do
        owners[#owners + 1] = c
    end
    -- A call with every number argument at each end, the others at their defaults (given: the
    -- arguments put in place of the defaults); with given, also the call with nothing at an end.
    local function callCells(owner, fn, selfCode, given, on)
        local function argsWith(k, value)
            local args = {}
            for j, b in ipairs(fn.args) do
                args[j] = j == k and value or given[j] or defaultArgument(D, reaches, b)
            end
            return args
        end
        local head = owner.ctype .. ":" .. fn.name .. on
        if on ~= "" then
            cells[#cells + 1] = cell(owner.ctype, head, "local taken = pcall(function() " ..
                callCode(owner, fn, selfCode, argsWith(0)) .. " end)\n" .. kAfter ..
                "return taken and 'taken' or 'refused'")
        end
        for k, a in ipairs(fn.args) do
            if (a.kind == "number" or a.kind == "integer" or a.kind == "flags") and not given[k] then
                for _, v in ipairs(kValues) do
                    cells[#cells + 1] = cell(owner.ctype, head .. " argument " .. k ..
                        " (" .. #fn.args .. " arguments) = " .. v[1],
                        "local taken = pcall(function() " .. callCode(owner, fn, selfCode, argsWith(k, v[2])) ..
                        " end)\n" .. kAfter .. "return taken and 'taken' or 'refused'")
                end
            end
        end
    end
    -- Objects of each class derived from ctype (not ctype itself) that a script may change: the
    -- first the exploration reached (a world's), and the script's records of that class (the
    -- scene's set up, the made ones as made: a polygon without vertices).
    local function derivedObjects(ctype)
        local list = {}
        for _, d in ipairs(D.classes) do
            if d.ctype ~= ctype and derivesFrom(D, d.ctype, ctype) then
                for _, r in ipairs(reaches[d.ctype] or {}) do
                    if not r.const then
                        list[#list + 1] = r
                        break
                    end
                end
                for _, root in ipairs(roots) do
                    if root.record and root.type == d.ctype then
                        list[#list + 1] = root
                    end
                end
            end
        end
        return list
    end
    for _, owner in ipairs(owners) do
        for _, fn in ipairs(owner.fns) do
            local selfCode = owner.ctype ~= "b2" and fn.self ~= "class" and argumentCode(D, reaches, baseType(fn.self))
            if fn.self ~= "class" and (owner.ctype == "b2" or selfCode ~= "nil") then
                callCells(owner, fn, selfCode, {}, "")
            end
            -- A base's function runs the object's own: it is called on an object of every class
            -- derived from it (a polygon without vertices through the shape's mass), and an
            -- argument of a base class is given an object of every derived class.
            if fn.self ~= "class" and owner.ctype ~= "b2" then
                for _, r in ipairs(derivedObjects(owner.ctype)) do
                    callCells(owner, fn, r.code, {}, " on " .. r.code .. " (" .. r.type .. ")")
                end
            end
            if fn.self ~= "class" and (owner.ctype == "b2" or selfCode ~= "nil") then
                for k, a in ipairs(fn.args) do
                    if a.kind == "object" then
                        for _, r in ipairs(derivedObjects(a.type)) do
                            callCells(owner, fn, selfCode, {[k] = r.code},
                                " with argument " .. k .. " = " .. r.code .. " (" .. r.type .. ")")
                        end
                    end
                end
            end
        end
    end
    -- The scene's trees and broad phases with no, one and many proxies: every function of their
    -- classes runs on each (the state a tree is in decides what its library calls assert).
    for _, name in ipairs(sceneProxyOwners) do
        for _, c in ipairs(lineage(D, typeOf(_G[name]))) do
            for _, fn in ipairs(c.fns) do
                if fn.self ~= "class" and fn.name ~= "delete" then
                    callCells(c, fn, name, {}, " on " .. name)
                end
            end
        end
    end
    return cells
end

return Sweep
