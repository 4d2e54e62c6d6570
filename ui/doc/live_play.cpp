/*
 * Wraps one zun::LiveRun for the window. Start loads the patch text given by the patchText
 * callback, starts the run and sends each log line through the event loop. Three timers then drive
 * it. The status timer polls every 250 ms and calls Stop once the run has ended; the level timer
 * passes on the output level every 50 ms. The single-shot update timer is restarted by each
 * PatchEdited and gives the newest text to Update. Start either leaves a playing run or resets
 * `live`, and Stop stops every timer and emits the cleared status, a zero level and stopped.
 */
#include "ui/doc/live_play.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "zun/live.h"

// The timers belong to this object and are only created here: Start starts the status and level
// timers, and PatchEdited starts the update timer.
LivePlay::LivePlay(std::function<std::string()> text, QObject* parent) : QObject(parent), patchText(std::move(text)) {
    statusTimer = new QTimer(this);
    statusTimer->setInterval(kStatusPeriodMs);
    connect(statusTimer, &QTimer::timeout, this, &LivePlay::Tick);
    levelTimer = new QTimer(this);
    levelTimer->setInterval(kLevelPeriodMs);
    connect(levelTimer, &QTimer::timeout, this, [this] {
        // The check on `live` lets a tick that arrives with no run do nothing.
        if (live) emit levelChanged(live->Status().level);
    });
    updateTimer = new QTimer(this);
    // Single-shot with a 0 ms delay: every PatchEdited in one pass of the event loop restarts it,
    // so the edits of one gesture lead to a single Update.
    updateTimer->setSingleShot(true);
    updateTimer->setInterval(kUpdateDelayMs);
    connect(updateTimer, &QTimer::timeout, this, &LivePlay::HandOver);
}

LivePlay::~LivePlay() {
    // The run's thread may still hand a line over: it finds no one.
    if (live) live->SetLogHandler(nullptr);
    // The run is destroyed only after its log handler has been cleared.
    live.reset();
}

QString LivePlay::Start(const QString& documentPath) { return Start(documentPath, zun::LiveOptions{}); }

QString LivePlay::Start(const QString& documentPath, const zun::LiveOptions& options) {
    // A second Start while playing returns the empty string, so it reads as no error, and the
    // current run goes on.
    if (Running()) return QString();
    // Clears a run that exists but has stopped playing and that Tick has not yet noticed; such a
    // run still gets its stopped signal.
    Stop();
    live = std::make_unique<zun::LiveRun>();
    // Lines come from the thread that starts and, while playing, from the
    // live run's own: both reach the window through its event loop.
    QPointer<LivePlay> self(this);
    live->SetLogHandler([self](const zun::LogLine& line) {
        // Text and severity are copied out of the line because the queued lambda runs after this
        // call has returned.
        const QString text = QString::fromStdString(line.text);
        const zun::Severity severity = line.severity;
        QMetaObject::invokeMethod(
            self.data(), [self, text, severity] { if (self) emit self->logLine(text, severity); },
            Qt::QueuedConnection);
    });
    // The report converts to false on failure; the run is then dropped so that Running stays
    // false, and the reason is returned.
    zun::LoadReport report = live->LoadText(patchText(), documentPath.toStdString());
    if (!report) {
        live.reset();
        return QString::fromStdString(report.error);
    }
    const std::string why = live->Start(options);
    if (!why.empty()) {
        live.reset();
        return QString::fromStdString(why);
    }
    // Back to -1, so LastUpdate only describes edits made to this run.
    lastUpdate = -1;
    statusTimer->start();
    levelTimer->start();
    // The first status line goes out now instead of after the first 250 ms tick.
    emit statusChanged(StatusLine());
    return QString();
}

void LivePlay::Stop() {
    updateTimer->stop();
    statusTimer->stop();
    levelTimer->stop();
    if (!live) return;
    live->Stop();
    live.reset();
    // These three signals go out only when a run existed; calling Stop with no run only stops the
    // timers.
    emit statusChanged(QString());
    emit levelChanged(0.0);
    emit stopped();
}

bool LivePlay::Running() const { return live && live->Running(); }

void LivePlay::PatchEdited() {
    // With no run, edits are ignored; each call restarts the delay.
    if (live) updateTimer->start();
}

void LivePlay::HandOver() {
    // After the run has ended, nothing is handed over, and Tick stops everything.
    if (!Running()) return;
    const zun::LiveUpdate update = live->Update(patchText());
    lastUpdate = update.kind;
    switch (update.kind) {
        case zun::LiveUpdate::Anew:
            emit logLine(QStringLiteral("Play Live: %1; the patch plays anew\n").arg(QString::fromStdString(update.why)),
                         zun::Severity::Message);
            break;
        case zun::LiveUpdate::Refused:
            emit logLine(QStringLiteral("Play Live: %1\n").arg(QString::fromStdString(update.why)),
                         zun::Severity::Error);
            break;
        // Any other kind gets no log line; only a restart or a refusal is reported.
        default:
            break;
    }
}

void LivePlay::Tick() {
    if (!live) return;
    // The run ended without Stop: deviceGone chooses an error line, otherwise a plain message, and
    // then Stop emits stopped.
    if (!live->Running()) {
        const zun::LiveStatus s = live->Status();
        emit logLine(s.deviceGone ? QStringLiteral("Play Live: the audio device went away\n")
                                  : QStringLiteral("Play Live: the run ended\n"),
                     s.deviceGone ? zun::Severity::Error : zun::Severity::Message);
        Stop();
        return;
    }
    emit statusChanged(StatusLine());
}

QString LivePlay::StatusLine() const {
    if (!live) return QString();
    const zun::LiveStatus s = live->Status();
    // Loads are fractions, so meanLoad 0.374 becomes lround(37.4) = 37 and shows as "load 37%".
    QString line = QStringLiteral("Live: load %1% (peak %2%), xruns %3, keys %4")
                       .arg(std::lround(s.meanLoad * 100.0))
                       .arg(std::lround(s.peakLoad * 100.0))
                       .arg(s.xruns)
                       .arg(s.keysSounding);
    // The MIDI count appears only once some input has been dropped.
    if (s.midiDropped > 0) line += QStringLiteral(", MIDI dropped %1").arg(s.midiDropped);
    return line;
}

QString LivePlay::DeviceLine() const {
    if (!live) return QString();
    // The rate has no decimals: 48000.0 shows as "48000 Hz".
    return QStringLiteral("Playing live: %1, %2 Hz, %3 frames per period\n  latency: %4\n")
        .arg(QString::fromStdString(live->Device()))
        .arg(live->Rate(), 0, 'f', 0)
        .arg(live->Period())
        .arg(QString::fromStdString(live->LatencyText()));
}
