// dravel-screenshot: renders the editor to a PNG without a window, after a few
// bars of a drum pattern have run through the processor so the dial shows hits.
//
//   dravel-screenshot OUT.png [--lang sv|en] [--preset NAME|INDEX] [--width W]
//                     [--feed FOLDER] [--set ID=VALUE]... [--hold] [--groove FILE]
//                     [--bookmark] [--no-audio]
//
// The width must lie within the editor's limits (675 … 1350); the height
// follows the fixed aspect ratio. The other options show a state: a loaded
// feed folder, parameters set after the preset (raw values), the freeze
// button held, a groove file handed to "EGEN", a bookmark set halfway
// through the bars and recalled, or the standalone application without an
// audio device (nothing played).

#include "CommandLine.h"
#include "PresetChoice.h"
#include "core/PluginProcessor.h"
#include "editor/DravelContent.h"
#include "editor/PluginEditor.h"
#include "lang/Sprak.h"
#include "params/ParamIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
struct Options
{
    juce::File out;
    juce::String lang = "sv", preset = "0";
    bool english = false, help = false;
    int index = 0;
    int width = 900;
    juce::File feed, groove;
    juce::StringPairArray values;
    bool hold = false, bookmark = false, noAudio = false;
};

const commandline::Table<Options>& table()
{
    using commandline::flag;
    const auto file = [] (juce::File Options::*field) -> commandline::Apply<Options> {
        return [=] (Options& o, const juce::String& path) -> std::optional<juce::String> {
            o.*field = juce::File::getCurrentWorkingDirectory().getChildFile (path);
            return std::nullopt;
        };
    };
    static const commandline::Table<Options> rows {
        { "--help", "", "print this text", flag (&Options::help, true) },
        { "-h", "", "the same as --help", flag (&Options::help, true) },
        { "--lang", "sv|en", "the editor's language (sv)", commandline::text (&Options::lang) },
        { "--preset", "NAME|INDEX", "the preset shown (0)", commandline::text (&Options::preset) },
        { "--width", "W", "width in pixels, 675 to 1350 (900); the height follows",
          commandline::number (&Options::width, 675, 1350, true) },
        { "--feed", "FOLDER", "a feed folder loaded", file (&Options::feed) },
        { "--set", "ID=VALUE", "a parameter set after the preset, raw value (repeatable)",
          [] (Options& o, const juce::String& pair) -> std::optional<juce::String> {
              if (! pair.contains ("="))
                  return juce::String ("needs id=value");
              o.values.set (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));
              return std::nullopt;
          } },
        { "--hold", "", "the freeze button held", flag (&Options::hold, true) },
        { "--groove", "FILE", "a groove file handed to EGEN", file (&Options::groove) },
        { "--bookmark", "", "a bookmark set halfway through the bars and recalled", flag (&Options::bookmark, true) },
        { "--no-audio", "", "the standalone without an audio device (nothing played)", flag (&Options::noAudio, true) },
    };
    return rows;
}

std::optional<juce::String> parse (int argc, char** argv, Options& o)
{
    juce::StringArray positional;
    if (auto bad = commandline::parse (table(), commandline::arguments (argc, argv), o, positional))
        return bad;
    if (o.help)
        return std::nullopt;
    if (o.lang != "sv" && o.lang != "en")
        return "--lang needs sv or en";
    o.english = o.lang == "en";
    const auto chosen = presetchoice::find (o.preset);
    if (const auto* reason = std::get_if<juce::String> (&chosen))
        return *reason;
    o.index = std::get<int> (chosen);
    if (positional.size() != 1)
        return juce::String ("needs one output file (see --help)");
    o.out = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    return std::nullopt;
}

void setRaw (DravelProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Two bars of sixteenths at 124 BPM: accented noise bursts over a low sine.
// halfway() runs once in the middle.
void playSomeBars (DravelProcessor& processor, const std::function<void()>& halfway)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random noise (7);
    const int sixteenth = (int) (rate * 60.0 / 124.0 / 4.0);
    const int length = (int) (rate * 4.0);
    for (int pos = 0; pos < length; pos += block)
    {
        if (pos < length / 2 && pos + block >= length / 2 && halfway)
            halfway();
        for (int i = 0; i < block; ++i)
        {
            const int t = pos + i, step = t / sixteenth, age = t % sixteenth;
            const float level = step % 4 == 0 ? 0.6f : step % 2 == 0 ? 0.3f : 0.15f;
            const float hit = level * (noise.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) age / 900.0f);
            const float low = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t / rate);
            buffer.setSample (0, i, hit + low);
            buffer.setSample (1, i, hit + low);
        }
        processor.processBlock (buffer, midi);
    }
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (auto bad = parse (argc, argv, options))
    {
        std::fprintf (stderr, "dravel-screenshot: %s\n", bad->toRawUTF8());
        return 2;
    }
    if (options.help)
    {
        std::printf ("%s", commandline::help ("usage: dravel-screenshot OUT.png [options]   the editor as a PNG, after "
                                              "two bars of drums\n",
                                              table())
                               .toRawUTF8());
        return 0;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    if (options.noAudio)
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    DravelProcessor processor;
    processor.applyPreset (options.index);
    for (const auto& id : options.values.getAllKeys())
        setRaw (processor, id, options.values[id].getFloatValue());
    if (options.feed != juce::File())
    {
        processor.loadFeed ({ options.feed.getFullPathName() });
        processor.waitForFeedLoad (60000);
    }

    // The picture shows the language asked for, whatever the settings file says.
    sprak::laddat() = true;
    sprak::lage() = options.english;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* editor = dynamic_cast<DravelEditor*> (created.get());
    if (editor == nullptr)
        return 1;
    sprak::laddat() = true;
    sprak::lage() = options.english;
    editor->byggPanel();
    editor->setSize (options.width, (int) std::lround (options.width * 680.0 / 900.0));
    auto* content = editor->getContent();
    if (content == nullptr)
        return 1;

    if (options.hold)
    {
        content->getFreezeButton().setState (juce::Button::buttonDown);
        setRaw (processor, drv::ids::avfrost, 1.0f);
    }
    if (! options.noAudio)
        playSomeBars (processor, [&] {
            // Called at once: a click would only arrive once the bars are over.
            if (options.bookmark)
                content->getGuld().getBookmarkButton().onClick();
        });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    if (options.bookmark)
    {
        content->getGuld().getRecallButton().onClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    if (options.groove != juce::File())
    {
        // The file is read on the worker; its answer comes back as a message.
        content->loadGrooveFile (options.groove);
        for (int waited = 0; waited < 20000 && content->getStatus (DravelContent::Place::groove).isEmpty(); waited += 50)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    // A panel that is not on screen gets no frame ticks: take the engine's
    // snapshot by hand, then let anything posted settle.
    content->tick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    options.out.deleteFile();
    juce::FileOutputStream stream (options.out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", options.out.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("%s: %d x %d\n", options.out.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}
