/*
 * Implements the plug-in window. The content is built at design size and scaled by one affine
 * transform that follows the window width, and resizing keeps a fixed aspect ratio. The language
 * button lives outside the content, so it survives byggPanel, which destroys the content and
 * builds a fresh one after a language switch. Dropped files are routed by count, kind and drop
 * point: one file over the groove controls goes to the content's loadGrooveFile, while folders and
 * audio files go to the processor's feed.
 */
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ContentLayout.h"
#include "editor/DravelContent.h"

namespace
{
// Semicolon-separated, the form hasFileExtension accepts for several extensions.
const char* const audioExtensions = "wav;aif;aiff;flac;mp3;ogg";
const char* const midiExtensions = "mid;midi;smf"; // a drum clip, for the groove zone only

bool isAudioFile (const juce::File& f)
{
    // Folders and missing paths are never audio files here, even when the name ends in an audio
    // extension.
    return f.existsAsFile() && f.hasFileExtension (audioExtensions);
}
} // namespace

DravelEditor::DravelEditor (DravelProcessor& p)
    : juce::AudioProcessorEditor (p), dravel (p), tooltipWindow (this, 600)
{
    languageButton.setTooltip ("Svenska / English");
    languageButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    languageButton.aktiv = ArmColours::sodium;
    languageButton.inaktiv = juce::Colour (0xFF8B8E91);
    languageButton.kant = juce::Colour (0xFF34383B);

    // The look-and-feel is set before the first byggPanel so the content is created under it, and
    // sprak::bestamSprak runs before that build so it is made in the current language.
    setLookAndFeel (&lookAndFeel);
    sprak::bestamSprak();
    byggPanel();

    languageButton.onClick = [this] {
        sprak::bytSprak();
        // The rebuild is posted instead of running inside the click, and the SafePointer drops it
        // if the editor is gone by the time the message runs.
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<DravelEditor> (this)] {
            if (editor != nullptr)
                editor->byggPanel();
        });
    };
    addAndMakeVisible (languageButton);

    setResizable (true, true);
    // Sizes range from 675 × 510 to 1350 × 1020, and the fixed ratio ties the height to the width,
    // which is all resized uses to scale.
    setResizeLimits (designWidth * 3 / 4, designHeight * 3 / 4, designWidth * 3 / 2, designHeight * 3 / 2);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / designHeight);
    // Sized last, so the resized this triggers finds the content already built.
    setSize (designWidth, designHeight);
}

DravelEditor::~DravelEditor()
{
    // Every child points at the look-and-feel; none may outlive it.
    setLookAndFeel (nullptr);
}

void DravelEditor::resized()
{
    const float s = (float) getWidth() / (float) designWidth;
    const auto scale = juce::AffineTransform::scale (s);
    if (content != nullptr)
        content->setTransform (scale);
    languageButton.setTransform (scale);
    // The bounds are in design units and the transform scales them: at width 1350 (factor 1.5) the
    // button sits at 246, 33 and measures 57 × 21.
    languageButton.setBounds (164, 22, 38, 14);
}

void DravelEditor::byggPanel()
{
    // The old content is destroyed before the new one is made, so its destructors, such as
    // FrostCard's release of a held freeze, run first.
    content.reset();
    content = std::make_unique<DravelContent> (dravel);
    sprak::oversattAllt (*content);
    addAndMakeVisible (*content);
    content->setBounds (0, 0, designWidth, designHeight);

    // The new content is added on top, so the language button is brought back in front of it.
    languageButton.toFront (false);
    languageButton.repaint();
    // Skipped in the constructor, where the width is still 0 and the later setSize calls resized.
    if (getWidth() > 0)
        resized();
}

juce::Point<int> DravelEditor::toDesign (int x, int y, int windowWidth)
{
    const float s = (float) windowWidth / (float) designWidth;
    // Divides by the same factor resized uses: at width 1350 the window point (300, 90) becomes
    // (200, 60).
    return { (int) ((float) x / s), (int) ((float) y / s) };
}

bool DravelEditor::inGrooveDropZone (juce::Point<int> p)
{
    for (const auto zone : { layout::dnaBox, layout::customButton })
        if (zone.expanded (4).contains (p))
            return true;
    return false;
}

bool DravelEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        const juce::File f (path);
        // Only names are checked, not whether the paths exist, and one acceptable entry is enough
        // to accept the whole drag.
        if (f.isDirectory() || f.hasFileExtension (audioExtensions) || f.hasFileExtension (midiExtensions))
            return true;
    }
    return false;
}

void DravelEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // A single existing file is only ever a groove, so dropped outside the zone even an audio file
    // is ignored. A single folder does not exist as a file and falls through to the feed.
    if (files.size() == 1 && juce::File (files[0]).existsAsFile())
    {
        // One file is a drum loop, and only where the groove is chosen.
        if (inGrooveDropZone (toDesign (x, y, getWidth())))
            dropGroove (juce::File (files[0]));
        return;
    }

    // Folders and several audio files are loops for the feed, as the folder
    // chooser delivers them.
    juce::StringArray feed;
    for (const auto& path : files)
    {
        const juce::File f (path);
        // Among several entries, MIDI and unknown types are left out, and audio paths must exist.
        if (f.isDirectory() || isAudioFile (f))
            feed.add (path);
    }
    if (! feed.isEmpty())
        dravel.loadFeed (feed);
}

void DravelEditor::dropGroove (const juce::File& file)
{
    // The null check covers the time before any content has been built.
    if (content != nullptr)
        content->loadGrooveFile (file);
}
