/*
 * Turns a press into an external file drag or a click save. mouseDrag starts a drag once the
 * pointer moves past clickSlop, and mouseUp hands a short press released over the button to
 * onSaved. The dragging flag stops a second drag while one runs, and the shared alive flag lets
 * the finished callback skip a destroyed button.
 */
#include "timeline/DragOutButton.h"

namespace trb
{
DragOutButton::DragOutButton (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    startDrag = [this] (const juce::File& file, std::function<void()> finished) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this,
                                                                           std::move (finished));
    };
}

DragOutButton::~DragOutButton()
{
    *alive = false;
}

void DragOutButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);
    if (dragging || e.getDistanceFromDragStart() <= clickSlop || ! makeFile)
        return;

    dragging = true;
    const auto file = makeFile();
    const bool started = file.existsAsFile() && startDrag
                         && startDrag (file, [this, alive = alive] {
                                if (*alive)
                                    dragging = false;
                            });
    // No drag began, so the flag is cleared here instead of by the finished callback.
    if (! started)
        dragging = false;
}

void DragOutButton::mouseUp (const juce::MouseEvent& e)
{
    juce::TextButton::mouseUp (e);
    if (e.getDistanceFromDragStart() <= clickSlop && makeFile && getLocalBounds().contains (e.getPosition()))
    {
        const auto file = makeFile();
        if (file.existsAsFile() && onSaved)
            onSaved (file);
    }
    dragging = false;
}
} // namespace trb
