// The document played live (Synth > Play Live): a live run of the patch
// as it stands, through JACK or the default output, played from MIDI
// keyboards. Every edit reaches it: settings that running modules read as
// they go are heard within a period; anything else starts the patch anew
// between two periods. The run's load, its xruns (or the default output's
// underruns) and the keys sounding are reported for the status bar, its
// level for the level meter; a patch that cannot keep up says so in the
// log, once per burst. The run computes on the device's own thread and
// never waits for the window's: a busy window cannot make it miss a
// period.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "zun/log.h"

namespace zun {
class LiveRun;
struct LiveOptions;
}  // namespace zun
class QTimer;

class LivePlay : public QObject {
    Q_OBJECT
public:
    // How often the status is read, and how soon after an edit the patch's
    // new form is handed over (the edits of one gesture come together).
    static constexpr int kStatusPeriodMs = 250;
    // How often the level meter is given the output's peak.
    static constexpr int kLevelPeriodMs = 50;
    static constexpr int kUpdateDelayMs = 0;

    // `patchText` gives the patch as it stands, as a file holds it.
    explicit LivePlay(std::function<std::string()> patchText, QObject* parent = nullptr);
    ~LivePlay() override;

    // Starts playing the patch of `documentPath` (files it names are looked
    // for next to it): "" or one line saying why not.
    QString Start(const QString& documentPath);
    // Starts with the given options (the tests pick the device).
    QString Start(const QString& documentPath, const zun::LiveOptions& options);
    void Stop();
    bool Running() const;
    // The patch changed: its new form is handed over soon.
    void PatchEdited();
    // What the status bar shows while it plays: the load of the last
    // periods, the highest, the missed periods and the keys sounding.
    QString StatusLine() const;
    // The device, its rate and period, and the latency, in words.
    QString DeviceLine() const;
    // What the last edit did to the run (zun::LiveUpdate::Kind), for the
    // tests; -1 before any.
    int LastUpdate() const { return lastUpdate; }

signals:
    // A line of the run's log, in the window's thread.
    void logLine(const QString& text, zun::Severity severity);
    void statusChanged(const QString& text);
    // The output's peak over the last tenth of a second (0..1); 0 once
    // the run stops.
    void levelChanged(double peak);
    // The run ended: Stop, the device went away, or the run itself ended.
    void stopped();

private:
    void Tick();
    void HandOver();

    std::function<std::string()> patchText;
    std::unique_ptr<zun::LiveRun> live;
    QTimer* statusTimer = nullptr;
    QTimer* levelTimer = nullptr;
    QTimer* updateTimer = nullptr;
    int lastUpdate = -1;
};
