// What a run tells whoever started it, besides its log lines (which go to
// the session's log): how far it has got, and that it ended.
#pragma once
#include <cstdint>

class RunListener {
public:
    virtual ~RunListener() = default;
    // Now and then while the run computes (about once a second), and once
    // at its end: samples done of the run's total.
    virtual void RunProgress(int32_t /*done*/, int32_t /*total*/) {}
    // The run ended: finished, aborted by the caller, or failed (an error
    // stopped it); after `seconds` of computing.
    virtual void RunEnded(bool /*failed*/, double /*seconds*/) {}
};
