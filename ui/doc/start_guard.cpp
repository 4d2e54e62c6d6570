/*
 * Keeps the window answering while a run starts. The session calls Poll during its start; Poll
 * lets Qt process pending events for up to 20 ms, with this guard installed as an application-wide
 * event filter. The filter turns Escape, a release on an abort control and a window close into
 * stop requests. It swallows all other listed input and lets every other event through, so
 * painting and timers go on while no gesture reaches the session.
 */
#include "ui/doc/start_guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "zun/document.h"

StartGuard::StartGuard(zun::Document* s, QObject* parent) : QObject(parent), session(s) {
    // Poll is registered with this guard as its opaque argument.
    session->SetStartPoll(&StartGuard::Poll, this);
}

void StartGuard::Poll(void* guard) {
    auto* self = static_cast<StartGuard*>(guard);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    app->installEventFilter(self);
    // The filter is installed only while these events are processed, so input at any other time is
    // not affected.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    app->removeEventFilter(self);
}

bool StartGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            // Every key press is swallowed; only Escape also asks the run to stop.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) session->RequestStop();
            return true;
        case QEvent::MouseButtonRelease:
            // Without an isAbortControl test, a click never stops the run.
            if (isAbortControl && isAbortControl(watched)) session->RequestStop();
            return true;
        case QEvent::Close:
            // The window stays until the run has ended; closing it again
            // then closes it.
            session->RequestStop();
            // Ignoring the event keeps the window open, and returning true keeps it away from the
            // window.
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::FileOpen:
        case QEvent::HoverMove:
        case QEvent::HoverEnter:
            return true;
        default:
            // Paint, timer, resize and all other events pass through.
            return false;
    }
}
