-- Two sines for the Ardour host test: 500 Hz left, 8 kHz right, each with amplitude 0.1.
ardour { ["type"] = "dsp", name = "PELMARA Test Probe", category = "Utility", license = "MIT", author = "test", description = "two sines" }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
local rate = 48000
local phase = { 0, 0 }
local freq = { 500, 8000 }
function dsp_init (r) rate = r end
function dsp_run (ins, outs, n)
  for c = 1, 2 do
    local o = outs[c]:array ()
    local inc = 2 * math.pi * freq[c] / rate
    local ph = phase[c]
    for i = 1, n do o[i] = 0.1 * math.sin (ph); ph = ph + inc end
    phase[c] = ph % (2 * math.pi)
  end
end
