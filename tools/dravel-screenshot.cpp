// dravel-screenshot: renders the editor to a PNG without a window, after a few
// bars of a drum pattern have run through the processor so the dial shows hits.
//
//   dravel-screenshot OUT.png [--lang sv|en] [--preset NAME|INDEX] [--width W]
//                     [--feed FOLDER] [--set ID=VALUE]... [--hold] [--groove FILE]
//                     [--bookmark] [--no-audio]
//
// The width is kept within the editor's limits (675 … 1350); the height
// follows the fixed aspect ratio. The other options show a state: a loaded
// feed folder, parameters set after the preset (raw values), the freeze
// button held, a groove file handed to "EGEN", a bookmark set halfway
// through the bars and recalled, or the standalone application without an
// audio device (nothing played).

#include "core/PluginProcessor.h"
#include "editor/DravelContent.h"
#include "editor/PluginEditor.h"
#include "lang/Sprak.h"
#include "params/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
struct Options
{
    juce::File out;
    bool english = false;
    int preset = 0;
    int width = 900;
    juce::File feed, groove;
    juce::StringPairArray values;
    bool hold = false, bookmark = false, noAudio = false;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::String::fromUTF8 (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--lang" && hasValue)
        {
            const auto lang = juce::String (argv[++i]);
            if (lang != "sv" && lang != "en")
                return false;
            o.english = lang == "en";
        }
        else if (arg == "--preset" && hasValue)
        {
            const juce::String v = juce::String::fromUTF8 (argv[++i]);
            o.preset = v.containsOnly ("0123456789") ? v.getIntValue () : drv::findPreset (v.toStdString());
            if (o.preset < 0 || o.preset >= drv::numPresets)
                return false;
        }
        else if (arg == "--width" && hasValue)
            o.width = juce::jlimit (675, 1350, juce::String (argv[++i]).getIntValue());
        else if (arg == "--feed" && hasValue)
            o.feed = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (arg == "--groove" && hasValue)
            o.groove = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (arg == "--set" && hasValue)
        {
            const juce::String pair (argv[++i]);
            if (! pair.contains ("="))
                return false;
            o.values.set (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg == "--hold")
            o.hold = true;
        else if (arg == "--bookmark")
            o.bookmark = true;
        else if (arg == "--no-audio")
            o.noAudio = true;
        else if (o.out == juce::File() && ! arg.startsWith ("--"))
            o.out = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return false;
    }
    return o.out != juce::File();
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
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: dravel-screenshot OUT.png [--lang sv|en] [--preset NAME|INDEX] [--width W] [--feed FOLDER]\n"
                              "       [--set ID=VALUE]... [--hold] [--groove FILE] [--bookmark] [--no-audio]\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    if (options.noAudio)
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    DravelProcessor processor;
    processor.applyPreset (options.preset);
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
        setRaw (processor, "avfrost", 1.0f);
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
