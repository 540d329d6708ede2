-- The Ardour host test's meter. Shared memory: [1], [2] the channels' sums of squares, [3] the sample count,
-- [4] set non-zero by the session to restart the sums.
ardour { ["type"] = "dsp", name = "PELMARA Test Meter", category = "Utility", license = "MIT", author = "test", description = "energy" }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_init (r) self:shmem ():allocate (4); self:shmem ():clear () end
function dsp_run (ins, outs, n)
  local shm = self:shmem ():to_float (0):array ()
  if shm[4] ~= 0 then shm[1] = 0; shm[2] = 0; shm[3] = 0; shm[4] = 0 end
  for c = 1, 2 do
    local a = ins[c]:array ()
    local sum = 0
    for i = 1, n do sum = sum + a[i] * a[i] end
    shm[c] = shm[c] + sum
    if not ins[c]:sameinstance (outs[c]) then ARDOUR.DSP.copy_vector (outs[c], ins[c], n) end
  end
  shm[3] = shm[3] + n
end
