#include "core/PluginProcessor.h"

void DravelProcessor::requestNext()
{
    nextRequested.store (true);
}

void DravelProcessor::clearFeed()
{
    const juce::ScopedLock lock (feedLock);
    feedFiles.clear();
}

void DravelProcessor::mixFeed (const ClockValues&, float*, float*, int)
{
}
