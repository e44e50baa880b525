-- The cells of the script entry sweep (entrysweep_test.cpp runs them on the player): every C
-- function the player registers in its Lua state, found at run time, called with odd arguments.
--
-- The entry points are the C functions reachable from the globals (tables and their metatables
-- to a small depth) and from the metatables the registry holds by name. LuaJIT's own library
-- functions (builtins) are not ours; neither are the third-party modules (sockets, file system,
-- regular expressions) nor the physics module, which has a sweep of its own. A function's
-- arguments: a registered command's declared types (esSyntax, from the host) give each position
-- a value it accepts; any other function gets numbers. Each position in turn then takes every odd
-- value, the call gets one argument too few and one too many, and each flag of a command every
-- odd value. esMark (from the host) names the cell before it runs and arms its alarm.

local INT_MIN, INT_MAX = -2147483648, 2147483647
local NaN = 0 / 0

-- A point, and a rectangle (which also holds a list of two), of one number.
local function point(v)
  return { x = v, y = v }
end
local function numbers(v)
  return { x = v, y = v, width = v, height = v, v, v }
end

-- A userdata of no class of the player's.
local stranger = newproxy(true)

local odd = {
  { 'INT_MIN', INT_MIN }, { 'INT_MAX', INT_MAX }, { '-1', -1 }, { '0', 0 },
  { 'NaN', NaN }, { 'inf', math.huge }, { '-inf', -math.huge }, { '1e30', 1e30 }, { '-1e30', -1e30 },
  { 'nil', nil }, { 'true', true }, { 'false', false },
  { 'a string', 'x' }, { 'an empty string', '' }, { 'a huge string', string.rep('x', 1048576) },
  { 'a table', {} }, { 'a function', function() end }, { 'a userdata of no class', stranger },
  { 'a point of INT_MIN', point(INT_MIN) }, { 'a point of INT_MAX', point(INT_MAX) },
  { 'a point of NaN', point(NaN) }, { 'a point of -1', point(-1) },
  { 'a table of INT_MIN', numbers(INT_MIN) }, { 'a table of INT_MAX', numbers(INT_MAX) },
  { 'a table of NaN', numbers(NaN) }, { 'a table of -1', numbers(-1) },
}
esOddCount = #odd

-- What each declared argument type accepts (the tags of the command registry).
local function accepted(tag)
  if tag == 1 then return true end                                        -- bool
  if tag == 2 or tag == 3 or tag == 20 then return 1 end                  -- int, float, variant
  if tag == 4 then return { x = 1, y = 1 } end                            -- point
  if tag == 5 then return { x = 1, y = 1, width = 1, height = 1 } end    -- rect
  if tag == 6 or tag == 7 then return 'a' end                             -- string, path
  if tag == 8 then return { path = 'a' } end                              -- sprite
  if tag == 9 then return game end                                        -- object
  if tag == 10 then return { text = 'a' } end                             -- text
  if tag == 11 or tag == 12 then return { 1 } end                         -- number lists
  if tag == 13 then return { { x = 1, y = 1 } } end
  if tag == 14 then return { { x = 1, y = 1, width = 1, height = 1 } } end
  if tag == 15 or tag == 16 then return { 'a' } end
  if tag == 17 then return { { path = 'a' } } end
  if tag == 18 then return { game } end
  if tag == 19 then return { { text = 'a' } } end
  return {}                                                               -- table
end

local notOurs = {
  b2 = true, socket = true, lfs = true, rex_pcre = true, rex_pcre2 = true, mime = true, ltn12 = true,
  package = true, _G = true, tolua = true, es = true, require = true, module = true,
}

local function ours(f)
  return type(f) == 'function' and debug.getinfo(f, 'S').what == 'C' and not tostring(f):find('builtin', 1, true)
end

local function sortedKeys(t)
  local keys = {}
  for k in pairs(t) do
    if type(k) == 'string' then keys[#keys + 1] = k end
  end
  table.sort(keys)
  return keys
end

-- The registry's metatables of third-party and physics classes, and Lua's own entries.
local function foreignMetatable(name)
  return name:find('^_') or name:find('^b2') or name:find('^const ') or name:find('^tolua')
      or name:find('{', 1, true) or name:find('metatable', 1, true) or name:find('^rex_')
      or name == 'FILE*'
end

-- The preloaded modules of the third-party libraries and of the debugger's client.
local function foreignModule(name)
  return name:find('^socket') or name:find('^mime') or name == 'ltn12' or name == 'mobdebug'
      or name == 'lfs' or name:find('^rex_') or name == 'b2'
end

esEntries = {}
function esCollect()
  -- The project's preloaded modules reach the globals the way a script loads them.
  local preloaded = {}
  for name in pairs(package.preload) do
    if type(name) == 'string' and not foreignModule(name) then preloaded[#preloaded + 1] = name end
  end
  table.sort(preloaded)
  for _, name in ipairs(preloaded) do
    local ok, module = pcall(require, name)
    if ok and type(module) == 'table' and rawget(_G, name) == nil then rawset(_G, name, module) end
  end
  local seen = {}
  local function walk(prefix, t, depth)
    if seen[t] or depth > 3 then return end
    seen[t] = true
    for _, k in ipairs(sortedKeys(t)) do
      local v = rawget(t, k)
      if not (depth == 0 and notOurs[k]) and not k:find('^es[A-Z]') then
        if ours(v) and not seen[v] then
          seen[v] = true
          esEntries[#esEntries + 1] = { name = prefix .. k, f = v, command = depth == 0 and k or nil }
        elseif type(v) == 'table' then
          walk(prefix .. k .. '.', v, depth + 1)
        end
        local meta = debug.getmetatable(v)
        if type(meta) == 'table' then walk('meta(' .. prefix .. k .. ').', meta, depth + 1) end
      end
    end
  end
  walk('', _G, 0)
  -- The engine objects' methods come from their __index by name (esObjectMethods, the host's list).
  for _, name in ipairs(esObjectMethods()) do
    local method = game[name]
    if ours(method) and not seen[method] then
      seen[method] = true
      esEntries[#esEntries + 1] = { name = 'object method ' .. name, f = method }
    end
  end
  local registry = debug.getregistry()
  for _, k in ipairs(sortedKeys(registry)) do
    if type(registry[k]) == 'table' and not foreignMetatable(k) then
      walk('registry[' .. k .. '].', registry[k], 1)
    end
  end
  return #esEntries
end

-- The cells of one entry: { label, args, count }.
local function cellsOf(entry)
  local syntax = entry.command and esSyntax(entry.command)
  local base, count = {}, 3
  if syntax then
    count = #syntax.types
    for i, tag in ipairs(syntax.types) do base[i] = accepted(tag) end
  else
    for i = 1, count do base[i] = 1 end
  end
  local cells = {}
  local function add(label, args, n) cells[#cells + 1] = { label, args, n } end
  local function copy(from)
    local args = {}
    for i = 1, count do args[i] = (from or base)[i] end
    return args
  end
  -- Besides the plain values, each word of the command's examples in its first string argument:
  -- a string such a command accepts is mostly a name it knows (an event, a property).
  local bases = { { '', base } }
  local first
  for i, tag in ipairs(syntax and syntax.types or {}) do
    if not first and (tag == 6 or tag == 7) then first = i end
  end
  if first then
    for _, word in ipairs(syntax.words) do
      local other = copy()
      other[first] = word
      bases[#bases + 1] = { ' with ' .. word, other }
    end
  end
  -- The positions that take numbers (plain or in a table): mixed ends put two of them at once
  -- at the ends, where one value alone meets a neighbour that neutralises it (a divisor of 0).
  local numeric = {}
  for i = 1, count do
    local tag = syntax and syntax.types[i]
    if not syntax or tag == 2 or tag == 3 or tag == 4 or tag == 5 or tag == 20 or tag == 21 then
      numeric[#numeric + 1] = i
    end
  end
  local function at(i, v)
    local tag = syntax and syntax.types[i]
    if tag == 4 then return point(v) end
    if tag == 5 or tag == 21 then return numbers(v) end
    return v
  end
  local ends = { { 'INT_MIN', INT_MIN }, { 'INT_MAX', INT_MAX }, { '0', 0 } }
  for _, b in ipairs(bases) do
    add('accepted arguments' .. b[1], copy(b[2]), count)
    for position = 1, count do
      for _, value in ipairs(odd) do
        local args = copy(b[2])
        args[position] = value[2]
        add('argument ' .. position .. ' = ' .. value[1] .. b[1], args, count)
      end
    end
    for p = 1, #numeric do
      for q = p + 1, #numeric do
        for _, u in ipairs(ends) do
          for _, v in ipairs(ends) do
            local args = copy(b[2])
            args[numeric[p]] = at(numeric[p], u[2])
            args[numeric[q]] = at(numeric[q], v[2])
            add('arguments ' .. numeric[p] .. ', ' .. numeric[q] .. ' = ' .. u[1] .. ', ' .. v[1] .. b[1], args, count)
          end
        end
      end
    end
  end
  if count > 0 then add('one argument too few', copy(), count - 1) end
  local more = copy()
  more[count + 1] = 1
  add('one argument too many', more, count + 1)
  if syntax then
    for _, flag in ipairs(syntax.flags) do
      for _, value in ipairs(odd) do
        local args = copy()
        args[count + 1] = { flags = true, [flag] = value[2] }
        add('flag ' .. flag .. ' = ' .. value[1], args, count + 1)
      end
    end
  end
  return cells
end

esErrors = 0
local current, currentCells
-- The cells of entry i, ready for esRunCell; their count (0 for an entry left out).
function esPrepare(i)
  current = esEntries[i]
  currentCells = {}
  for pattern in (esSkip or ''):gmatch('[^,]+') do
    if current.name:find(pattern, 1, true) then return 0 end
  end
  if esOnly and not current.name:find(esOnly, 1, true) then return 0 end
  currentCells = cellsOf(current)
  return #currentCells
end

-- Runs cell c of the prepared entry: 1 when the call was taken, 0 when it raised an error (a
-- refusal is an answer, not a failure).
function esRunCell(c)
  local cell = currentCells[c]
  esMark(current.name .. ' ' .. cell[1] .. ' (' .. cell[3] .. ' arguments)')
  if pcall(current.f, unpack(cell[2], 1, cell[3])) then return 1 end
  esErrors = esErrors + 1
  return 0
end

function esName(i)
  return esEntries[i].name
end
