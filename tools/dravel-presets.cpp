// dravel-presets: writes the factory presets where hosts look for them, from
// the same preset table DRAVEL's own preset box uses.
//
//   dravel-presets --lv2 BUNDLE   the presets of the built LV2 bundle: one
//                                 pset:Preset per preset, named, in a pset:Bank
//                                 per family, with its state, appended to
//                                 BUNDLE/manifest.ttl (which the framework
//                                 writes afresh on every build)
//   dravel-presets --vst3 FOLDER  one .vstpreset per preset, in a folder per
//                                 family: FOLDER/FAMILY/NAME.vstpreset
//
// Each preset's state is a preset block (core/StateBlock.h): the processor
// applies it as the preset box does and keeps level, mix, the loop bus, the
// recorder, the freeze button, the feed and the custom groove.
//
// Every failure is one line on stderr and a non-zero exit.

#include "CommandLine.h"
#include "core/StateBlock.h"
#include "params/Presets.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{
const juce::String pluginUri = JucePlugin_LV2URI;

juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

juce::String presetUri (int index)
{
    return pluginUri + ":factory" + juce::String (index + 1).paddedLeft ('0', 2);
}

juce::String bankUri (int family)
{
    return pluginUri + ":bank" + juce::String (family + 1);
}

// Turtle string literal; the names hold no quotes or backslashes, but a
// future one must not break the bundle.
juce::String literal (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

bool writeLv2 (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        std::fprintf (stderr, "dravel-presets: %s: no manifest.ttl (build the LV2 first)\n", bundle.getFullPathName().toRawUTF8());
        return false;
    }

    // Each preset whole in the manifest, state included: hosts read every
    // manifest at start, and jalv's console loads a preset from what it has
    // read (its preset command follows no rdfs:seeAlso), so a state kept in a
    // file of its own reached the plug-in only where the host loads that file.
    // The property the framework's wrapper keeps its state under is described,
    // so that validators know it.
    const juce::String marker = "\n# The factory presets, one bank per family.\n";
    juce::String text = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                        "<" + pluginUri + ":StateString>\n\ta rdf:Property ;\n\trdfs:label \"DRAVEL state\" ;\n"
                        "\trdfs:comment \"The plug-in's state block in the framework's base64 text.\" .\n\n";
    const auto& list = drv::presets();
    for (int f = 0; f < drv::numPresetFamilies; ++f)
        text << "<" << bankUri (f) << ">\n\ta pset:Bank ;\n\trdfs:label "
             << literal (utf8 (list[static_cast<size_t> (f * drv::presetsPerFamily)].family)) << " .\n\n";
    for (int i = 0; i < drv::numPresets; ++i)
    {
        const auto& preset = list[static_cast<size_t> (i)];
        text << "<" << presetUri (i) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri << "> ;\n\trdfs:label "
             << literal (utf8 (preset.name)) << " ;\n\tpset:bank <" << bankUri (i / drv::presetsPerFamily) << "> ;\n"
             << "\tstate:state [\n\t\t<" << pluginUri << ":StateString> "
             << literal (drv::presetStateBlock (i).toBase64Encoding()) << "\n\t] .\n\n";
    }

    // The framework's writer makes the manifest afresh on every build; a
    // manifest that already ends with the list (a second run) gets it anew.
    auto framework = manifest.loadFileAsString();
    if (framework.contains (marker))
        framework = framework.upToFirstOccurrenceOf (marker, false, false);
    if (! manifest.replaceWithText (framework + marker + text, false, false, "\n"))
    {
        std::fprintf (stderr, "dravel-presets: cannot write %s\n", manifest.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

// The VST3 SDK's preset file: header ('VST3', version 1, the component's class
// id as 32 ASCII hex digits, the chunk list's offset), the chunks, then the
// chunk list ('List', count, then id, offset and size of each), all little
// endian. 'Comp' holds the component's state as the framework's VST3 wrapper
// reads it (the processor's state block; without the wrapper's private
// trailer, so a preset leaves the host's bypass alone), 'Cont' the edit
// controller's state, which the framework's controller does not keep: empty,
// as a host saves it.
juce::MemoryBlock vstPreset (const juce::MemoryBlock& component)
{
    // The framework's component id: 0xABCDEF01, 0x9182FAEB, then the
    // manufacturer and plug-in codes ("Zndr", "Drvl").
    static const char* classId = "ABCDEF019182FAEB5A6E64724472766C";
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;

    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId, 32);
    const auto listOffset = headerSize + static_cast<juce::int64> (component.getSize());
    out.writeInt64 (listOffset);
    out.write (component.getData(), component.getSize());
    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (static_cast<juce::int64> (component.getSize()));
    out.write ("Cont", 4);
    out.writeInt64 (listOffset);
    out.writeInt64 (0);
    out.flush();
    return { out.getData(), out.getDataSize() };
}

// File names keep the preset's own name; only a path separator is replaced.
juce::String fileName (const std::string& name)
{
    return utf8 (name).replaceCharacter ('/', '-');
}

bool writeVst3 (const juce::File& folder)
{
    const auto& list = drv::presets();
    for (int i = 0; i < drv::numPresets; ++i)
    {
        const auto& preset = list[static_cast<size_t> (i)];
        const auto file = folder.getChildFile (fileName (preset.family)).getChildFile (fileName (preset.name) + ".vstpreset");
        const auto data = vstPreset (drv::presetStateBlock (i));
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data.getData(), data.getSize()))
        {
            std::fprintf (stderr, "dravel-presets: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return false;
        }
    }
    return true;
}
} // namespace

struct Options
{
    juce::String lv2, vst3;
    bool help = false;
};

const commandline::Table<Options>& table()
{
    using commandline::flag;
    using commandline::text;
    static const commandline::Table<Options> rows {
        { "--help", "", "print this text", flag (&Options::help, true) },
        { "-h", "", "the same as --help", flag (&Options::help, true) },
        { "--lv2", "BUNDLE", "add the factory presets to a built DRAVEL.lv2", text (&Options::lv2) },
        { "--vst3", "FOLDER", "write one .vstpreset per factory preset into FOLDER", text (&Options::vst3) },
    };
    return rows;
}

int main (int argc, char** argv)
{
    Options o;
    juce::StringArray positional;
    auto bad = commandline::parse (table(), commandline::arguments (argc, argv), o, positional);
    if (! bad && ! o.help && (o.lv2.isEmpty() == o.vst3.isEmpty() || ! positional.isEmpty()))
        bad = juce::String ("needs one of --lv2 BUNDLE or --vst3 FOLDER (see --help)");
    if (bad)
    {
        std::fprintf (stderr, "dravel-presets: %s\n", bad->toRawUTF8());
        return 2;
    }
    if (o.help)
    {
        std::printf ("%s", commandline::help ("usage: dravel-presets --lv2 BUNDLE | --vst3 FOLDER   the factory presets "
                                              "where hosts look for them\n",
                                              table())
                               .toRawUTF8());
        return 0;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return (o.lv2.isNotEmpty() ? writeLv2 (cwd.getChildFile (o.lv2)) : writeVst3 (cwd.getChildFile (o.vst3))) ? 0 : 1;
}
