-- Builds an Ardour session for the groove check: one stereo track holding a
-- silent placeholder region (the shell script replaces its audio with the
-- click train) and DRAVEL on the track with every family but the groove still.
--
-- ardour-lua ardour_session.lua FORMAT DIR POSITION LENGTH
--   FORMAT: vst3 or lv2; POSITION, LENGTH: the region, in samples at 48 kHz.

local format, dir, position, length = arg[1], arg[2], tonumber (arg[3]), tonumber (arg[4])

-- The values a producer would dial for the check, in the parameters' own
-- units: fully on, "909 SHUFFLE" at its own depth, nothing else moving.
local settings = {
  dravel = 1, dna = 1, svang = 1, mangd = 1, stoka = 0, band = 0, tonhojd = 0, tid = 0,
  filter = 0, kast = 0, rum = 0, isbildning = 0, avfrost = 0, ut = 0, mix = 1,
}
-- The host-visible names of the same parameters, which is all a VST3 host
-- knows them by, with their ranges to normalise.
local vst3 = {
  dravel = { "DRAVEL", 0, 1 }, dna = { "Groove-DNA", 0, 7 }, svang = { "Sväng", 0, 1.2 },
  mangd = { "Mängd", 0, 1 }, stoka = { "Stöka", 0, 1 }, band = { "Band", 0, 1 },
  tonhojd = { "Tonhöjd", 0, 1 }, tid = { "Tid", 0, 1 }, filter = { "Filter", 0, 1 },
  kast = { "Kast", 0, 1 }, rum = { "Rum", 0, 1 }, isbildning = { "Isbildning", 0, 1 },
  avfrost = { "Avfrost", 0, 1 }, ut = { "Ut", -24, 6 }, mix = { "Mix", 0, 1 },
}

local s = create_session (dir, "groove", 48000)
assert (s, "could not create the session")

local track = Session:new_audio_track (2, 2, nil, 1, "clicks", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local region = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false, "clicks")
assert (not region:isnil (), "could not make the placeholder region")
-- Inserted as an edit, so the session range (what gets exported) covers it.
Session:begin_reversible_command ("insert region")
track:playlist ():add_region (region, Temporal.timepos_t (position), 1, false)
Session:commit_reversible_command (nil)

local uid = format == "vst3" and "ABCDEF019182FAEB5A6E64724472766C" or "https://zandrek.se/plugins/dravel"
local ptype = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local proc = ARDOUR.LuaAPI.new_plugin (Session, uid, ptype, "")
assert (not proc:isnil (), "DRAVEL (" .. format .. ") not found")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0)

local set = 0
local controls = proc:to_automatable ()
for p in controls:all_automatable_params ():iter () do
  local ac = controls:automation_control (p, false)
  if not ac:isnil () then
    local name = ac:name ()
    for id, value in pairs (settings) do
      -- LV2 properties are named by their URI and take real units.
      if name == "property-https://zandrek.se/plugins/dravel:" .. id then
        ac:set_value (value, PBD.GroupControlDisposition.NoGroup)
        set = set + 1
      elseif name == vst3[id][1] then
        ac:set_value ((value - vst3[id][2]) / (vst3[id][3] - vst3[id][2]), PBD.GroupControlDisposition.NoGroup)
        set = set + 1
      end
    end
  end
end
local wanted = 0
for _ in pairs (settings) do wanted = wanted + 1 end
assert (set == wanted, "set " .. set .. " of " .. wanted .. " parameters")

-- LV2 properties reach the plug-in as messages in its next blocks; let it run
-- a few before its state is saved.
ARDOUR.LuaAPI.wait_for_process_callback (16, 4000)

print ("latency", proc:signal_latency ())
for i = 0, 1 do
  print ("source", region:source (i):to_filesource ():path ())
end
Session:save_state ("", false, false, false, false, false)
close_session ()
