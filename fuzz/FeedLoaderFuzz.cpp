// The feed loader on an arbitrary file: whatever it is, the loader either
// skips it or delivers a loop the mixer can play (finite samples, whole bars).

#include "FuzzSupport.h"
#include "feed/FeedLoader.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzsupport::asFile (data, size);
    drv::FeedLoadLimits limits;
    limits.maxSecondsPerFile = 30.0;
    limits.maxTotalBytes = int64_t { 64 } << 20;
    const auto result = drv::loadFeedFiles (juce::StringArray (file.getFullPathName()), limits, [] { return false; });
    fuzzsupport::require ((result.list == nullptr) == (result.skipped == 1));
    if (result.list != nullptr)
    {
        for (const auto& loop : *result.list)
        {
            fuzzsupport::require (loop->isPlayable() && loop->bars >= 1);
            for (const auto* channel : { &loop->left, &loop->right })
                for (const float x : *channel)
                    fuzzsupport::require (std::isfinite (x));
            for (const float t : loop->traits)
                fuzzsupport::require (t >= 0.0f && t <= 1.0f);
        }
    }
    return 0;
}
