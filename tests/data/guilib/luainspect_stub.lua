-- Stand-in analysis script for the editor tests: defines the entry points the editor
-- calls, records what it receives, and drives the editor's interface the way an
-- analysis script does (a styling pass, completions, a call tip, indicators).
received = {}

function note(text)
  received[#received + 1] = text
end

function receivedText()
  return table.concat(received, "|")
end

function clearReceived()
  received = {}
end

function cleanUp()
  note("cleanUp")
end

M = {}

-- Letters are state 14, digits 5, everything else 4.
local function stateOf(c)
  if c:match("%a") then return 14 end
  if c:match("%d") then return 5 end
  return 4
end

function M.OnStyle(e)
  note("OnStyle")
  if not styleOnUpdate or not e then return end
  e:StartStyling(0, e.Length + 1)
  while e:More() do
    local c = e:Current()
    if c then e:SetState(stateOf(c)) end
    e:Forward()
  end
  e:EndStyling()
end

function M.list_warnings()
  note("list_warnings")
  if not styleOnUpdate or not editor then return end
  editor.IndicatorCurrent = 6
  editor:IndicatorClearRange(0, editor.Length)
  editor.IndicatorText = "warning"
  editor:IndicatorFillRange(0, math.min(3, editor.Length))
end

function M.OnUpdateUI()
  note("OnUpdateUI")
end

function M.OnChar(c)
  note("OnChar:" .. c)
  if not styleOnUpdate or not editor then return end
  local p = editor.CurrentPos
  editor.AutoCTyped = editor:textrange(editor:WordStartPosition(p), p)
  editor:AutoCShow(0, {"alpha", "beta", "gamma"})
  editor:CallTipShow(p, "f(a,\nb)")
  editor:LineFromPosition(p)
  editor:CharAt(p)
end

function M.goto_definition()
  note("goto_definition")
end

function getvariableatpos(p)
  return "variable at " .. p
end

-- Calls every function of the interface once with harmless arguments; returns how many ran.
function exercise(e)
  local n = 0
  local function call(name, ...)
    e[name](e, ...)
    n = n + 1
  end
  for _, name in ipairs({"MarkerSetFore", "MarkerDefine", "MarkerSetBack", "MarkerSetAlpha", "MarkerAdd"}) do
    call(name, 1, 2)
  end
  call("MarkerDeleteAll")
  call("LineFromPosition", 0)
  call("PositionFromLine", 0)
  call("GetText")
  call("textrange", 0, 1)
  call("WordStartPosition", 1)
  call("IndicatorClearRange", 0, 0)
  call("IndicatorFillRange", 0, 0)
  call("IndicatorValueAt", 0, 0)
  call("AnnotationClearAll")
  call("GotoPos", 0)
  call("GotoLine", 0)
  call("AnnotationSetText", 99, "x")
  call("CharAt", 0)
  call("AutoCActive")
  call("AutoCShow", 0, {})
  call("CallTipShow", 0, "")
  call("InsertText", 0, "")
  call("Replace", 0, 0, "")
  call("Open", "file")
  for _, name in ipairs({"FieldByName", "FieldsForId", "FieldForId", "FieldsOfZorObj"}) do
    call(name)
  end
  call("StartStyling", 0, 0)
  call("More")
  call("SetState", 1)
  call("Current")
  call("Forward")
  call("SetLevelAt", 0, 0)
  call("EndStyling")
  getmetatable(e).__gc(e)
  n = n + 1
  e.AnnotationVisible = true
  n = n + 2 -- __index and __newindex ran on the way
  return n
end

-- Keeps the command running (and so the Lua lock held) for a while of processor time, then reads
-- the editor, which takes its data lock.
function holdThenRead(seconds)
  local t = os.clock()
  while os.clock() - t < seconds do end
  note("held")
  return editor.Length
end

-- Edits the text from the start, with a pause of processor time after each insertion, while the
-- user may be typing at its end.
function insertMany(n, text, pause)
  for i = 1, n do
    editor:InsertText(0, text)
    local t = os.clock()
    while os.clock() - t < (pause or 0) do end
  end
  note("inserted")
end
