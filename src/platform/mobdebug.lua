-- The remote-debugger client module as scripts require it. Remote debugging
-- of scripts is not available in this player: every function that would start,
-- stop or drive a debugging session returns at once without connecting.

local mobdebug = {
  _NAME = "mobdebug",
  _VERSION = "0.553",
  _COPYRIGHT = "Gloamcrest player developers",
  _DESCRIPTION = "Remote-debugger client stand-in: sessions are not available",
  port = 8172,
  checkcount = 200,
  yieldtimeout = 0.02,
  connecttimeout = 2,
}

local unavailable = "remote debugging is not available"

-- Session control: nothing to start or stop.
function mobdebug.start() return nil end
function mobdebug.loop() return nil end
function mobdebug.scratchpad() return nil end
function mobdebug.listen() return nil end
function mobdebug.done() return nil end
function mobdebug.on() return nil end
function mobdebug.off() return nil end
function mobdebug.pause() return nil end
function mobdebug.coro() return nil end
function mobdebug.moai() return nil end
function mobdebug.handle() return nil end
function mobdebug.output() return nil end
function mobdebug.basedir(dir) return dir end
function mobdebug.setbreakpoint() return nil end
function mobdebug.removebreakpoint() return nil end

-- Connecting is refused the way a socket call fails: nil and a message.
function mobdebug.connect() return nil, unavailable end

-- Serialising for the debugger's output: a readable text of any value.
function mobdebug.line(value)
  if type(value) == "string" then return string.format("%q", value) end
  return tostring(value)
end

function mobdebug.dump(value)
  return mobdebug.line(value)
end

return mobdebug
