# Debian's JUCE 7.0.5 LV2 wrapper (juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)
# has faults every LV2 host meets. The LV2 plug-in is built from a copy of that
# one file with the small replacements below, made at configure time; each one
# must match, so a different JUCE fails the configure loudly instead of
# building an unpatched wrapper.
#
# 1. Choice scale points are written as normalised values (0, 1/7, …) while the
#    port's range is the real one (0 … 7), so a host stores the wrong choice.
#    Later upstream wrappers (JUCE 7.0.6 on) map them into the range, as here.
# 2. The position is read only from time:beat, which Ardour never sends (it
#    sends time:bar and time:barBeat), and is forgotten after the block that
#    carried it, while hosts send a position only when the transport changes.
#    The copy also reads bar + barBeat, dates a position sent mid-block back to
#    the block start, and carries the last position forward between messages.
#    Upstream JUCE 8 still reads only time:beat and drops it after one block.
# 3. The plug-in class is plain lv2:Plugin, which hosts cannot file; DRAVEL is
#    a delay-line effect (lv2:DelayPlugin). A parameter shown in dB gets
#    units:db.
# 4. Parameters get port-only properties: lv2:portProperty (lv2:toggled,
#    lv2:enumeration) and pg:group, whose domain is lv2:Port (lv2_validate:
#    "Subject not in domain lv2:Port"). The copy writes none of them.
#    Switches get the valid form, an atom:Bool range, which Ardour, jalv and
#    Carla read to show a switch; the plug-in still sends and takes every
#    value as a number. Choices keep their scale points (defined for
#    parameters too). What a host reads on a patch parameter (its sources):
#    Ardour 7.3 to 9: label, range type, minimum, maximum, default, units
#    (lv2_plugin.cc load_parameter_descriptor); jalv 1.6 to 1.8: the same
#    without units (control.c new_property_control); Carla 2.1 on: also
#    pg:group, shown as collapsible sections (CarlaLv2Utils.hpp); the
#    framework's own LV2 host: pg:group, and a named menu only with
#    lv2:enumeration. Those two lose the sections and the named menus in
#    their generic controls; the plug-in's own editor and the VST3 build
#    (whose hosts show its units) keep them.
# 5. The wrapper ignores patch:Get, the message with which jalv and Ardour ask
#    a plug-in for its parameter values (at start-up, and after restoring a
#    state or preset while running), and sends a value only when it changes
#    after instantiation. So a host showed the lv2:default of every parameter
#    (0.6 on the dial) while a fresh instance ran preset 0 (0.535). The copy
#    answers patch:Get with a patch:Set for every parameter (in place of the
#    changed ones, which a restore has just marked), and sends them all
#    unasked in the first block.
# 6. lv2:default is the parameter's own default, which a new instance does not
#    run at (it starts on preset 0): a host that shows defaults until the
#    plug-in answers showed other values than the ones heard. The copy writes
#    the value a new instance holds.
# 7. The manifest lists the framework's one program as a preset whose label is
#    the program's name: DRAVEL's single program has none, so hosts listed an
#    entry without a name. Unnamed programs are left out; the factory presets
#    are appended to the manifest after the build (tools/dravel-presets).

# A function, not a macro: a macro would expand the C++ escapes in its arguments.
function(_dravel_replace_once old new)
  string(FIND "${text}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JUCE wrapper fix does not apply (expected JUCE 7.0.5): ${old}")
  endif()
  string(REPLACE "${old}" "${new}" replaced "${text}")
  set(text "${replaced}" PARENT_SCOPE)
endfunction()

function(dravel_patch_juce_lv2_wrapper)
  set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
  set(patched_dir "${CMAKE_BINARY_DIR}/juce_lv2_patched")
  file(READ "${original}" text)

  # 1. Scale points in the parameter's own range.
  _dravel_replace_once([[                          "\t\trdf:value " << value << " ;\n"]]
               [[                          "\t\trdf:value " << (dynamic_cast<const RangedAudioParameter*> (&param) != nullptr
                                                ? dynamic_cast<const RangedAudioParameter*> (&param)->convertFrom0to1 (value)
                                                : value) << " ;\n"]])

  # 3. Units for decibel parameters, before the scale points (or the end).
  _dravel_replace_once([[            // Avoid writing out loads of scale points for parameters with lots of steps]]
               [[            if (param.getText (param.getDefaultValue(), 1024).endsWith (" dB"))
                os << " ;\n\tunits:unit units:db";

            // Avoid writing out loads of scale points for parameters with lots of steps]])

  # 4. Switches: an atom:Bool range; no port properties, no port groups.
  _dravel_replace_once([[            os << "\trdfs:range atom:Float ;\n";]]
               [[            os << "\trdfs:range " << (param.isBoolean() ? "atom:Bool" : "atom:Float") << " ;\n";]])
  _dravel_replace_once([[                      "\tlv2:portProperty lv2:enumeration " << (param.isBoolean() ? ", lv2:toggled " : "") << ";\n"]]
               [[]])
  _dravel_replace_once([[            if (symbol.isNotEmpty())
                os << "\tpg:group plug:" << symbol << " ;\n";]]
               [[            ignoreUnused (symbol);]])
  _dravel_replace_once([[        for (const auto& groupInfo : groupsAndSymbols)
        {
            if (groupInfo.second.isEmpty())
                continue;

            os << "plug:" << groupInfo.second << "\n"
                  "\ta pg:Group ;\n";

            if (auto* parent = groupInfo.first->getParent())
            {
                if (parent->getParent() != nullptr)
                {
                    const auto it = groupsAndSymbols.find (parent);

                    if (it != groupsAndSymbols.cend())
                        os << "\tpg:subGroupOf plug:" << it->second << " ;\n";
                }
            }

            os << "\tlv2:symbol \"" << groupInfo.second << "\" ;\n"
                  "\tlv2:name \"" << groupInfo.first->getName() << "\" .\n\n";
        }

]]
               [[        // No parameter names a group, so none is described.

]])

  # 3. The plug-in class.
  _dravel_replace_once([[             #else
              "lv2:Plugin"
             #endif]]
               [[             #else
              "lv2:DelayPlugin"
             #endif]])

  # 2. The position: bar and barBeat, dated to the block start, carried forward.
  _dravel_replace_once([[    void invalidate() { info = nullopt; }]]
               [[    void invalidate() { info = nullopt; }

    // Moves the last position on by a block, the way the host's transport
    // moved, until the host sends a new one.
    void advance (uint32_t frames)
    {
        if (! info.hasValue() || ! info->getIsPlaying())
            return;
        if (const auto samples = info->getTimeInSamples())
        {
            info->setTimeInSamples (*samples + (int64_t) frames);
            info->setTimeInSeconds ((double) (*samples + (int64_t) frames) / sampleRate);
        }
        const auto bpm = info->getBpm();
        const auto ppq = info->getPpqPosition();
        if (bpm.hasValue() && ppq.hasValue())
            info->setPpqPosition (*ppq + *bpm / 60.0 * (double) frames / sampleRate);
    }]])
  _dravel_replace_once([[        const LV2_Atom* atomBeat           = nullptr;]]
               [[        const LV2_Atom* atomBeat           = nullptr;
        const LV2_Atom* atomBarBeat        = nullptr;]])
  _dravel_replace_once([[                                        { mLV2_TIME__beat,              &atomBeat },]]
               [[                                        { mLV2_TIME__beat,              &atomBeat },
                                        { mLV2_TIME__barBeat,           &atomBarBeat },]])
  _dravel_replace_once([[        info->setPpqPosition (parser.parseNumericAtom<double> (atomBeat));]]
               [[        info->setPpqPosition (parser.parseNumericAtom<double> (atomBeat));

        // Hosts that send only the bar and the beat in it: quarter notes from those.
        const auto bar = parser.parseNumericAtom<int64_t> (atomBar);
        const auto barBeat = parser.parseNumericAtom<float> (atomBarBeat);
        if (! info->getPpqPosition().hasValue() && bar.hasValue() && barBeat.hasValue()
            && numerator.hasValue() && denominator.hasValue() && *denominator > 0)
            info->setPpqPosition (((double) *bar * (double) *numerator + (double) *barBeat) * 4.0 / (double) *denominator);

        // A position sent inside the block holds from that frame on.
        const auto bpm = info->getBpm();
        const auto ppq = info->getPpqPosition();
        if (event->time.frames > 0 && bpm.hasValue() && ppq.hasValue())
            info->setPpqPosition (*ppq - *bpm / 60.0 * (double) event->time.frames / sampleRate);]])
  _dravel_replace_once([[    X (LV2_TIME__beat)
    X (LV2_TIME__beatUnit)]]
               [[    X (LV2_TIME__beat)
    X (LV2_TIME__barBeat)
    X (LV2_TIME__beatUnit)]])
  _dravel_replace_once([[        midi.clear();
        playHead.invalidate();]]
               [[        midi.clear();]])
  _dravel_replace_once([[        ports.prepareToWrite();
        auto* forge = ports.forge.get();]]
               [[        playHead.advance (numSteps);

        ports.prepareToWrite();
        auto* forge = ports.forge.get();]])

  # 5. patch:Get answered with every value; all of them sent in the first block.
  _dravel_replace_once([[    template <typename Callback>
    void forEachChangedParameter (Callback&& callback)]]
               [[    template <typename Callback>
    void forEachParameter (Callback&& callback)
    {
        for (auto* param : legacyParameters)
            callback (*param, indexToUridMap[(size_t) param->getParameterIndex()], Options { true, false, false });
    }

    template <typename Callback>
    void forEachChangedParameter (Callback&& callback)]])
  _dravel_replace_once([[            patchSetHelper.processPatchSet (event, Callback { *this });]]
               [[            patchSetHelper.processPatchSet (event, Callback { *this });

            if (event->body.type == patchSetHelper.mLV2_ATOM__Object
                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == mLV2_PATCH__Get)
                sendAllParameters = true;]])
  _dravel_replace_once([[        parameters.forEachChangedParameter ([&] (const AudioProcessorParameter& param,
                                                 LV2_URID paramUrid,
                                                 const ParameterStorage::Options& options)
        {]]
               [[        const auto writeParameter = [&] (const AudioProcessorParameter& param,
                                         LV2_URID paramUrid,
                                         const ParameterStorage::Options& options)
        {]])
  _dravel_replace_once([[            if (options.gestureEnd)
                sendTouched (false);
        });
]]
               [[            if (options.gestureEnd)
                sendTouched (false);
        };

        // All values, or the changed ones: a restore marks every parameter
        // changed just before the host asks, and each value goes out once.
        if (std::exchange (sendAllParameters, false))
        {
            parameters.forEachChangedParameter ([] (const auto&...) {});
            parameters.forEachParameter (writeParameter);
        }
        else
        {
            parameters.forEachChangedParameter (writeParameter);
        }
]])
  _dravel_replace_once([[    std::atomic<bool> shouldSendStateChange { false };

   #define X(str) const LV2_URID m##str = map (str);]]
               [[    std::atomic<bool> shouldSendStateChange { false };
    bool sendAllParameters = true; // audio thread only

   #define X(str) const LV2_URID m##str = map (str);]])
  _dravel_replace_once([[    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)]]
               [[    X (LV2_PATCH__Set)
    X (LV2_PATCH__Get)
    X (LV2_STATE__StateChanged)]])

  # 6. lv2:default: the value a new instance holds.
  _dravel_replace_once([[                os << "\tlv2:default " << rangedParam->convertFrom0to1 (rangedParam->getDefaultValue()) << " ;\n"]]
               [[                os << "\tlv2:default " << rangedParam->convertFrom0to1 (rangedParam->getValue()) << " ;\n"]])

  # 7. No preset without a name.
  _dravel_replace_once([[        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            os << "<" << getPresetUri (i) << ">\n"]]
               [[        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            if (proc.getProgramName (i).isEmpty())
                continue;

            os << "<" << getPresetUri (i) << ">\n"]])

  file(WRITE "${patched_dir}/juce_LV2_Client.cpp" "${text}")
  file(WRITE "${patched_dir}/juce_audio_plugin_client_LV2.cpp"
       "// The LV2 wrapper, built from the patched copy beside this file.\n#include \"juce_LV2_Client.cpp\"\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
  set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES
               "${patched_dir}/juce_audio_plugin_client_LV2.cpp")
endfunction()
