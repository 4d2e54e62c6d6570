// When to say in the log that something went wrong in bursts while a live
// run plays (periods that overran, MIDI messages dropped): once a burst has
// gathered for a second, then at most every ten seconds while it goes on,
// each line counting what happened since the last. Never only once per
// run, never a line per period.
#pragma once
#include <cstdint>

class LiveEpisodes {
public:
    static constexpr double kGather = 1.0;
    static constexpr double kAtMostEvery = 10.0;

    struct Line {
        int64_t count = 0;    // since the last line
        double seconds = 0.0;  // from the first of them to the last
    };

    // `total` is the count so far, `now` a time in seconds; `end`: the run
    // is over, so what is left is said now. True when a line is due.
    bool Due(double now, int64_t total, bool end, Line* line) {
        if (total > seen) {
            if (seen == said) first = now;
            last = now;
            seen = total;
        }
        if (seen == said) return false;
        const bool gathered = now - first >= kGather && (!anySaid || now - saidAt >= kAtMostEvery);
        if (!gathered && !end) return false;
        line->count = seen - said;
        line->seconds = last - first;
        said = seen;
        saidAt = now;
        anySaid = true;
        return true;
    }

private:
    int64_t seen = 0;
    int64_t said = 0;
    double first = 0.0;
    double last = 0.0;
    double saidAt = 0.0;
    bool anySaid = false;
};
