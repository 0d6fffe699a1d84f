-- Builds a session for ardour_export_crash.py: TRACKS audio tracks of
-- CHANNELS inputs and OUTPUTS outputs, each holding a placeholder region from
-- the timeline's start (the script fills its files), and PLUGIN first on
-- every track: none, lv2:URI or vst3:UID.
--
-- ardour-lua ardour_export_session.lua DIR CHANNELS OUTPUTS TRACKS PLUGIN LENGTH

local dir, channels, outputs, tracks, plugin, length =
  arg[1], tonumber (arg[2]), tonumber (arg[3]), tonumber (arg[4]), arg[5], tonumber (arg[6])

local s = create_session (dir, "session", 48000)
assert (s, "could not create the session")

local list = Session:new_audio_track (channels, outputs, nil, tracks, "track", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true)
for track in list:iter () do
  local region = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false, "audio")
  assert (not region:isnil (), "could not make the placeholder region")
  Session:begin_reversible_command ("insert region")
  track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
  Session:commit_reversible_command (nil)
  if plugin ~= "none" then
    local kind, uid = plugin:match ("^(%w+):(.*)$")
    local ptype = kind == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
    local proc = ARDOUR.LuaAPI.new_plugin (Session, uid, ptype, "")
    assert (not proc:isnil (), plugin .. " not found")
    assert (track:add_processor_by_index (proc, 0, nil, true) == 0)
  end
  for i = 0, channels - 1 do
    print ("source", region:source (i):to_filesource ():path ())
  end
end
ARDOUR.LuaAPI.wait_for_process_callback (16, 4000)
Session:save_state ("", false, false, false, false, false)
close_session ()
