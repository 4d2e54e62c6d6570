// While a run starts, which may take seconds (millions of notes, banks whose
// instruments are banks), the window keeps painting and its timers keep
// running; of the user's input only Esc, the Abort button and closing the
// window are heard, and each asks the run to stop. Nothing else may reach
// the session while its start is on the stack.
#pragma once
#include <QObject>
#include <functional>

namespace zun {
class Document;
}

class StartGuard : public QObject {
public:
    explicit StartGuard(zun::Document* session, QObject* parent = nullptr);
    // Says whether a widget is the window's Abort control (its toolbar
    // button).
    void SetAbortControl(std::function<bool(QObject*)> is) { isAbortControl = std::move(is); }
    // The session's start poll: answers the window's events for a moment.
    static void Poll(void* guard);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    zun::Document* session;
    std::function<bool(QObject*)> isAbortControl;
};
