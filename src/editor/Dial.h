#pragma once
// The macro dial: a valve handwheel inside a clock face. One turn of the face
// is one bar; the engine's recent hits appear on it as dots that jump from
// where they were played to where they were reswung. The main panel's timer
// copies a fresh snapshot into `view` and repaints the dial.

#include "dsp/View.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DravelProcessor;

class Dial : public juce::Component
{
public:
    explicit Dial (DravelProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The Swedish state word for a dial value.
    static const char* stateWord (float value);
    // True when a and b draw the same dial: beat, freeze level and hits.
    static bool looksTheSame (const drv::View& a, const drv::View& b);
    // How strongly a hit `age` beats old is drawn; 0 when it is not drawn at all.
    static float hitOpacity (const drv::HitMark& hit, float beatNow);

    // Where the percentage and the state word go around the centre c, and
    // the plate under both.
    static juce::Rectangle<float> percentArea (juce::Point<float> c);
    static juce::Rectangle<float> stateWordArea (juce::Point<float> c);
    static juce::Rectangle<float> textPlate (juce::Point<float> c);
    static juce::Font stateWordFont();

    juce::Slider slider;
    drv::View view {};

private:
    void paintFace (juce::Graphics& g, juce::Point<float> c, float radius) const;
    void paintHits (juce::Graphics& g, juce::Point<float> c, float radius) const;
    void paintWheel (juce::Graphics& g, juce::Point<float> c, float value) const;

    DravelProcessor& dravel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
