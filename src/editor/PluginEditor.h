#pragma once
// DravelEditor: the plug-in's window. One fixed 900 × 680 design, shown scaled
// by one uniform factor; the content is rebuilt from scratch when the language
// changes, since every value it shows comes from the parameters or the
// processor. Message thread only.

#include "editor/ArmLnF.h"
#include "lang/Sprak.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DravelProcessor;
class DravelContent;

class DravelEditor : public juce::AudioProcessorEditor,
                     public juce::FileDragAndDropTarget,
                     public juce::DragAndDropContainer
{
public:
    static constexpr int designWidth = 900, designHeight = 680;

    explicit DravelEditor (DravelProcessor& processor);
    ~DravelEditor() override;

    void resized() override;
    // Deletes the content and builds a new one in the current language.
    void byggPanel();

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // A window point in design units for a window `windowWidth` wide, each
    // coordinate truncated toward zero.
    static juce::Point<int> toDesign (int x, int y, int windowWidth);
    // True when a design point lies on the groove box or the "EGEN…" button
    // (each grown by 4), where a dropped drum loop becomes the custom groove.
    static bool inGrooveDropZone (juce::Point<int> design);

    DravelContent* getContent() const { return content.get(); }
    sprak::Knapp& getLanguageButton() { return languageButton; }

private:
    // A drum loop for "EGEN"; a failure shows its reason beside "EGEN…".
    void dropGroove (const juce::File& file);

    DravelProcessor& dravel;
    ArmLnF lookAndFeel;
    std::unique_ptr<DravelContent> content;
    sprak::Knapp languageButton;
    juce::TooltipWindow tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravelEditor)
};
