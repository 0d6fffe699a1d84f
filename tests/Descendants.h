#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Every T under root, at any depth: the header and the cards own the
// controls that lie on them.
template <typename T>
std::vector<T*> all (juce::Component& root)
{
    std::vector<T*> found;
    for (auto* c : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (c))
            found.push_back (t);
        for (auto* t : all<T> (*c))
            found.push_back (t);
    }
    return found;
}
