-- The LV2 build in a running Ardour session: values set from the host, a
-- preset the host saves, every factory preset chosen by name, and the host's
-- preset loaded back, each while the session runs. After every step a
-- snapshot saves the plug-in's own state, for ardour_presets.py to read back.
--
-- ardour-lua ardour_presets.lua DIR LABELS
--   LABELS: a file with one factory preset name per line.

local dir, labels = arg[1], arg[2]
local uri = "https://zandrek.se/plugins/dravel"

local s = create_session (dir, "presets", 48000)
assert (s, "could not create the session")
local track = Session:new_audio_track (2, 2, nil, 1, "t", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
assert (not proc:isnil (), "DRAVEL (LV2) not found")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0)
local plugin = proc:to_insert ():plugin (0)
ARDOUR.LuaAPI.wait_for_process_callback (8, 4000)

local function snapshot (name)
  -- LV2 properties and restored states reach the plug-in in its next blocks.
  ARDOUR.LuaAPI.wait_for_process_callback (8, 4000)
  Session:save_state (name, false, false, false, false, false)
  print ("snapshot", name)
end

local function load (label)
  local preset = plugin:preset_by_label (label)
  assert (preset and preset.uri ~= "", "the host lists no preset named " .. label)
  assert (plugin:load_preset (preset), "the host could not load " .. label)
end

-- Values a producer sets in the host, in the parameters' own units.
local settings = { dravel = 0.2, mix = 0.3, ut = -6, svang = 0.9, dna = 2, kast_klick = 1 }
local controls = proc:to_automatable ()
local set = 0
for p in controls:all_automatable_params ():iter () do
  local ac = controls:automation_control (p, false)
  if not ac:isnil () then
    for id, value in pairs (settings) do
      if ac:name () == "property-" .. uri .. ":" .. id then
        ac:set_value (value, PBD.GroupControlDisposition.NoGroup)
        set = set + 1
      end
    end
  end
end
assert (set == 6, "set " .. set .. " of 6 parameters")
snapshot ("hostset")

assert (plugin:save_preset ("DRAVEL host preset") ~= "", "the host could not save a preset")
local n = 0
for label in io.lines (labels) do
  n = n + 1
  load (label)
  snapshot ("factory" .. n)
end
load ("DRAVEL host preset")
snapshot ("reloaded")
close_session ()
