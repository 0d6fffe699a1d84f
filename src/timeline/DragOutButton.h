#pragma once
// trb::DragOutButton: a text button whose file is dragged out of the
// application, or saved with a click.
//
// A press that moves more than 5 pixels writes the file and starts an external
// drag of it (another application, or the desktop, receives the path; the file
// is never moved). A press that stays within 5 pixels and is released over the
// button writes the file and reports it through onSaved. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace trb
{
class DragOutButton : public juce::TextButton
{
public:
    explicit DragOutButton (const juce::String& buttonText);
    ~DragOutButton() override;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Writes the file and returns it, or returns no file when nothing was written.
    std::function<juce::File()> makeFile;
    // Called after a click produced a file.
    std::function<void (const juce::File&)> onSaved;
    // Starts the external drag of one file and calls `finished` when it ends;
    // false when no drag could start. The platform's file drag unless replaced.
    std::function<bool (const juce::File& file, std::function<void()> finished)> startDrag;

    bool isDragging() const { return dragging; }

    static constexpr int clickSlop = 5;

private:
    bool dragging = false;
    // Cleared when the button goes before a drag it started has ended.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace trb
