// When the live run says that periods overran or MIDI was dropped: once a
// burst has gathered, again for a later burst, never a line per period.
#include "engine/live_episodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LiveEpisodes, EachBurstIsSaidOnceItGatheredAndAtMostEveryTenSeconds) {
    struct Look {
        double now;
        int64_t total;
        bool end;
        int64_t said;  // the count of the line due, 0 for none
        double seconds;
    };
    // Looks every so often at a count that grows in bursts.
    const std::vector<Look> looks = {
        {0.0, 0, false, 0, 0.0},
        {0.5, 3, false, 0, 0.0},   // a burst begins
        {1.0, 12, false, 0, 0.0},
        {1.5, 12, false, 12, 0.5},  // gathered a second: 12 in 0.5 s
        {2.0, 12, false, 0, 0.0},   // quiet
        {5.0, 20, false, 0, 0.0},   // a later burst, gathering
        {6.0, 30, false, 0, 0.0},   // gathered, but the last line was 4.5 s ago
        {11.5, 31, false, 19, 6.5},  // ten seconds after: what came since
        {12.0, 40, false, 0, 0.0},
        {13.0, 41, true, 10, 1.0},   // the run ends: the rest is said now
        {14.0, 41, true, 0, 0.0},
    };
    LiveEpisodes episodes;
    for (const Look& look : looks) {
        LiveEpisodes::Line line;
        const bool due = episodes.Due(look.now, look.total, look.end, &line);
        EXPECT_EQ(due, look.said > 0) << "at " << look.now;
        if (!due) continue;
        EXPECT_EQ(line.count, look.said) << "at " << look.now;
        EXPECT_DOUBLE_EQ(line.seconds, look.seconds) << "at " << look.now;
    }
}

}  // namespace
