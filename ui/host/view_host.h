// How a run of the document's session goes, as the document hears of it:
// its progress and its end (the session's RunListener). The patch document
// owns one and hooks itself in.
#pragma once
#include <QObject>
#include <functional>

#include "zun/document.h"

class ViewHost : public QObject, public zun::RunListener {
public:
    struct Hooks {
        std::function<void(int32_t done, int32_t total)> progress;
        std::function<void(bool failed, double seconds)> ended;
    };

    explicit ViewHost(QObject* parent = nullptr) : QObject(parent) {}

    Hooks hooks;

    void RunProgress(int32_t done, int32_t total) override;
    void RunEnded(bool failed, double seconds) override;
};
