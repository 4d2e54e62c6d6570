// The keyboard's Caps, Num and Scroll Lock lights, where the window system
// tells them (X11); elsewhere Available() is false and the status bar shows
// no indicators.
#pragma once

class LockIndicators {
public:
    enum : unsigned { kCaps = 1, kNum = 2, kScroll = 4 };
    LockIndicators();
    ~LockIndicators();
    LockIndicators(const LockIndicators&) = delete;
    LockIndicators& operator=(const LockIndicators&) = delete;

    bool Available() const { return display != nullptr; }
    // The lit indicators as kCaps | kNum | kScroll.
    unsigned State() const;

private:
    void* display = nullptr;
    unsigned long atoms[3] = {};
};
