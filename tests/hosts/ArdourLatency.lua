-- Runs inside ardour7-lua. The calling script puts these first: format ("LV2" or "VST3"), plugin (URI or name),
-- sessionDir, sessionName, expectedLatency (samples, in "Linear Phase" at 48 kHz).
-- PELMARA on a stereo track is switched to "Linear Phase" and back to "Zero Latency"; after each switch the
-- latency Ardour reads for the plug-in's processor and for the track is printed as
-- "LATENCY <mode> <processor> <track>".

local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:running () or AudioEngine:start (false) == 0, "the dummy audio engine did not start")

local s = create_session (sessionDir, sessionName, 48000)
assert (s, "no session")
local track = s:new_audio_track (2, 2, nil, 1, "Probe", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

local pluginType = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local pelmara = ARDOUR.LuaAPI.new_plugin (s, plugin, pluginType, "")
assert (not pelmara:isnil (), "Ardour cannot load " .. plugin)
assert (track:add_processor_by_index (pelmara, 0, nil, true) == 0)

-- The mode is the choice's index for LV2 and normalised for VST3; with two choices both are 0 and 1.
local setPhaseMode
if format == "LV2" then
  local automatable = pelmara:to_automatable ()
  local control
  for parameter in automatable:all_automatable_params ():iter () do
    local c = automatable:automation_control (parameter, false)
    if c:name ():find (":phase_mode$") then control = c end
  end
  assert (control, "no phase_mode control")
  setPhaseMode = function (index) control:set_value (index, PBD.GroupControlDisposition.NoGroup) end
else
  local plugin = pelmara:to_insert ():plugin (0)
  local phaseModeIndex
  for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_label (i) == "Phase Mode" then phaseModeIndex = i end
  end
  assert (phaseModeIndex, "no Phase Mode parameter")
  setPhaseMode = function (index) ARDOUR.LuaAPI.set_processor_param (pelmara, phaseModeIndex, index) end
end

-- Ardour updates the latencies once the plug-in has run and reported its change; they are read until they
-- show the wanted value or five seconds have gone.
local function latenciesAfterSwitch (index, wanted)
  setPhaseMode (index)
  for _ = 1, 50 do
    wait (0.1)
    if pelmara:signal_latency () == wanted and track:signal_latency () == wanted then break end
  end
  return pelmara:signal_latency (), track:signal_latency ()
end

print (string.format ("LATENCY start %d %d", pelmara:signal_latency (), track:signal_latency ()))
print (string.format ("LATENCY linear %d %d", latenciesAfterSwitch (1, expectedLatency)))
print (string.format ("LATENCY zero %d %d", latenciesAfterSwitch (0, 0)))
