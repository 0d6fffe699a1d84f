#pragma once
// trb::GuldBookmarks: moments of the GULD recording the user marked, as frame
// numbers on the recorder's written count. A mark lives while the recording
// still holds its frame; once the ring has lapped it (or the recording was
// cleared) it is dropped. Message thread only; kept by the processor so the
// marks outlive an editor that is closed or rebuilt.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace trb
{
class GuldBookmarks
{
public:
    static constexpr std::size_t maxMarks = 64;

    // Marks frame `at`; the oldest mark goes when the list is full.
    void add (uint64_t at)
    {
        if (marks.size() == maxMarks)
            marks.erase (marks.begin());
        marks.push_back (at);
    }
    // Keeps the marks on frames oldest … written (the recording's frames and
    // its present); true when any was dropped.
    bool keepWithin (uint64_t oldest, uint64_t written)
    {
        const auto before = marks.size();
        marks.erase (std::remove_if (marks.begin(), marks.end(),
                                     [&] (uint64_t m) { return m < oldest || m > written; }),
                     marks.end());
        return marks.size() != before;
    }
    int count() const { return static_cast<int> (marks.size()); }
    std::optional<uint64_t> at (int index) const
    {
        if (index < 0 || index >= count())
            return std::nullopt;
        return marks[static_cast<std::size_t> (index)];
    }

private:
    std::vector<uint64_t> marks;
};
} // namespace trb
