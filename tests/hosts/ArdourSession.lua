-- Runs inside ardour7-lua. The calling script puts these first: phase ("create" or "reload"), format ("LV2" or
-- "VST3"), plugin (URI or name), sessionDir, sessionName.
-- A stereo track plays a probe (ArdourProbe.lua: 500 Hz left, 8 kHz right) through PELMARA into a meter
-- (ArdourMeter.lua); the gain of each channel is printed as "GAIN <left dB> <right dB>". Both DSP scripts must
-- be in Ardour's script folder.

local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

local function measure (meter)
  local shm = meter:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
  wait (0.5) -- well past the parameter ramps
  shm[4] = 1
  wait (1.0)
  local n = shm[3]
  assert (n > 10000, "the engine processed no audio")
  local probePower = 0.01 / 2
  local function db (sum) return 10 * math.log (sum / n / probePower, 10) end
  print (string.format ("GAIN %.3f %.3f", db (shm[1]), db (shm[2])))
end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:running () or AudioEngine:start (false) == 0, "the dummy audio engine did not start")

local pluginType = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3

if phase == "create" then
  local s = create_session (sessionDir, sessionName, 48000)
  assert (s, "no session")
  local track = s:new_audio_track (2, 2, nil, 1, "Probe", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

  local pelmara = ARDOUR.LuaAPI.new_plugin (s, plugin, pluginType, "")
  assert (not pelmara:isnil (), "Ardour cannot load " .. plugin)
  local probe = ARDOUR.LuaAPI.new_luaproc (s, "PELMARA Test Probe")
  local meter = ARDOUR.LuaAPI.new_luaproc (s, "PELMARA Test Meter")
  assert (not probe:isnil () and not meter:isnil (), "the probe and meter scripts are not in Ardour's script folder")
  assert (track:add_processor_by_index (probe, 0, nil, true) == 0)
  assert (track:add_processor_by_index (pelmara, 1, nil, true) == 0)
  assert (track:add_processor_by_index (meter, 2, nil, true) == 0)

  -- The preset switches both filters on (high-pass 450 Hz, low-pass 3.2 kHz); then the high-pass moves to 1 kHz.
  local insert = pelmara:to_insert ():plugin (0)
  local preset = insert:preset_by_label ("Telephone Bandpass")
  assert (preset, "no preset \"Telephone Bandpass\"")
  assert (insert:load_preset (preset), "the preset did not load")
  wait (0.3)

  if format == "LV2" then
    local automatable = pelmara:to_automatable ()
    local found = false
    for parameter in automatable:all_automatable_params ():iter () do
      local control = automatable:automation_control (parameter, false)
      if control:name ():find (":hpf_freq$") then
        control:set_value (1000, PBD.GroupControlDisposition.NoGroup)
        found = true
      end
    end
    assert (found, "no hpf_freq control")
  else
    -- VST3 parameters are normalised: 1 kHz on the 20 Hz ... 20 kHz range with skew 0.25.
    ARDOUR.LuaAPI.set_processor_param (pelmara, 1, ((1000 - 20) / 19980) ^ 0.25)
  end

  measure (meter)
  s:save_state ("", false, false, false, false, false)
  print ("SAVED")
else
  local s = load_session (sessionDir, sessionName)
  assert (s, "the session did not load")
  local track = s:route_by_name ("Probe")
  assert (not track:isnil (), "no track")
  measure (track:nth_plugin (2))
end
