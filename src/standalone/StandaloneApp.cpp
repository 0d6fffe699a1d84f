// DRAVEL's standalone application: the framework's standalone window with a
// clock of its own in the title bar (ClockBar.h), in place of the fixed 124 BPM
// the framework's wrapper gives. Everything else (the audio settings, the
// saved state, the settings file ~/.config/DRAVEL.settings) is the framework's.

#include "standalone/ClockBar.h"
#include "standalone/StandaloneClock.h"

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class DravelStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    DravelStandaloneWindow (const juce::String& title, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title,
                                        juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                            juce::ResizableWindow::backgroundColourId),
                                        settings, false)
    {
        if (settings != nullptr)
            clock.restore (*settings);
        getDeviceManager().addAudioCallback (&clock);
        attachClock();

        bar.onChange = [this] {
            if (auto* props = pluginHolder->settings.get())
                clock.save (*props);
        };
        // "Reset to default state" builds a new processor, which comes without the clock.
        bar.onPoll = [this] { attachClock(); };
        Component::addAndMakeVisible (bar); // unqualified: a framework header makes Component a macro
        resized();
    }

    ~DravelStandaloneWindow() override
    {
        getDeviceManager().removeAudioCallback (&clock);
        // No block may ask the clock for the time once it is gone.
        pluginHolder->stopPlaying();
        if (auto* processor = getAudioProcessor())
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->setPlayHead (nullptr);
        }
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        const int height = getTitleBarHeight();
        const int buttons = 2 * height + 8; // minimise and close, drawn at the right
        const int width = juce::jmin (ClockBar::preferredWidth, getWidth() / 2 - buttons);
        bar.setBounds (getWidth() - buttons - width, 3, juce::jmax (0, width), juce::jmax (0, height - 6));
    }

private:
    void attachClock()
    {
        auto* processor = getAudioProcessor();
        if (processor == nullptr || processor->getPlayHead() == &clock)
            return;
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (&clock);
    }

    StandaloneClock clock;
    ClockBar bar { clock };
};

class DravelStandaloneApp : public juce::JUCEApplication
{
public:
    DravelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<DravelStandaloneWindow> (getApplicationName(), appProperties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<DravelStandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new DravelStandaloneApp();
}
