/*
 * Builds the main window around a PatchDocument: a vertical splitter holding the patch, waveform
 * and log panes, plus menus, toolbar and status bar, all driven by one QAction per command-table
 * entry. Each command is bound once to a handler and optional enabled and checked rules.
 * UpdateActions re-evaluates every rule after each command, and whenever the document, a pane, the
 * focus or an opening menu signals a change. The active pane, followed from application focus
 * changes, decides which pane-bound commands are enabled. Document signals feed the waveform,
 * level meter, log and status bar, and window geometry and pane sizes persist in QSettings between
 * runs.
 */
#include "ui/app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QInputDialog>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>
#include <algorithm>

#include "zun/document.h"
#include "ui/app/about_box.h"
#include "ui/app/artwork.h"
#include "ui/app/help_pages.h"
#include "ui/app/help_window.h"
#include "ui/app/level_meter.h"
#include "ui/app/lock_indicators.h"
#include "ui/doc/document_prompts.h"
#include "ui/doc/patch_document.h"
#include "ui/doc/start_guard.h"
#include "ui/host/log_sink.h"
#include "ui/log/log_pane.h"
#include "ui/patch/patch_view.h"
#include "ui/patch/patch_print.h"
#include "ui/wave/wave_view_pane.h"

namespace {
// The rows' first heights, top down. The patch is where the work is done:
// it takes what a taller window adds, the waveform and the log keep theirs.
constexpr int kPatchRowHeight = 420;
// The waveform and log rows get stretch factor 0 in CreatePanes, so these two heights hold until
// the user drags a divider.
constexpr int kWaveRowHeight = 120;
constexpr int kLogRowHeight = 130;
// Pixels the patch/waveform divider moves per Up or Down key in split mode.
constexpr int kSplitStep = 8;
// The lock keys are polled, not signalled, so a change shows within this many milliseconds.
constexpr int kLockPollMs = 300;
// QSettings keys read in the constructor and written in closeEvent; both must match, or saved
// layouts are never found.
const char* kGeometryKey = "Main Window/geometry";
const char* kSplitterKey = "Main Window/panes";
// How long a confirmation stays in the status bar.
constexpr int kConfirmationMs = 8000;

// A first start is wide, as desktop windows are, so the patch shows more
// than a few columns, and high enough for the example patches.
QSize FirstWindowSize() {
    // Start from 820x780, widen to three quarters of the available width, then clip to the screen.
    // Example: 1920x1040 available gives 1440x780, and 1366x728 gives 1024x728. A saved geometry
    // later replaces this.
    QSize size(820, 780);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size();
        size = size.expandedTo(QSize(room.width() * 3 / 4, 0)).boundedTo(room);
    }
    return size;
}
}  // namespace

// The steps run in dependency order. The document comes before the panes, because PatchView takes
// it. Actions come before BindCommands and CreateMenus, which look them up by id. The status bar
// comes before ConnectDocument and the statusTextChanged connection, which use the meter and the
// labels.
MainWindow::MainWindow(DocumentPrompts* prompts) {
    // With no prompts given, the window creates and owns dialog-based prompts, so the document
    // always has a non-null prompts object.
    if (!prompts) {
        ownPrompts = std::make_unique<DialogPrompts>(this);
        prompts = ownPrompts.get();
    }
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    document = new PatchDocument(prompts, this);
    CreatePanes();
    CreateActions();
    BindCommands();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    ConnectDocument();

    // Application-wide focus changes keep activePane following whichever pane holds focus; the old
    // widget is ignored.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    connect(logView, &QPlainTextEdit::copyAvailable, this, &MainWindow::UpdateActions);
    connect(waveView, &WaveViewPane::modesChanged, this, &MainWindow::UpdateActions);
    connect(waveView, &WaveViewPane::selectionChanged, this, &MainWindow::UpdateActions);
    connect(patchView, &PatchView::statusTextChanged, messageLabel, &QLabel::setText);
    connect(patchView, &PatchView::helpRequested, this, &MainWindow::ShowHelp);
    connect(patchView, &PatchView::undoStateChanged, this, &MainWindow::UpdateActions);

    resize(FirstWindowSize());
    QSettings settings;
    // Resizing first gives a sensible size when no geometry is stored yet; an empty byte array
    // restores nothing and leaves that size in place.
    restoreGeometry(settings.value(kGeometryKey).toByteArray());
    splitter->restoreState(settings.value(kSplitterKey).toByteArray());
    UpdateTitle();
    patchView->setFocus();
    // The first evaluation of all rules, so the enabled and checked states are right before any
    // menu opens.
    UpdateActions();
}

MainWindow::~MainWindow() {
    // The log sink is removed before the log pane is destroyed, so later program log writes no
    // longer reach a deleted widget.
    RemoveLogSink(logView);
    // The panes look at the document: they go first.
    delete takeCentralWidget();
}

void MainWindow::ConnectDocument() {
    connect(document, &PatchDocument::titleChanged, this, &MainWindow::UpdateTitle);
    connect(document, &PatchDocument::stateChanged, this, &MainWindow::UpdateActions);
    // Each file the document opens or saves moves to the recent list, and the File menu entries
    // are rebuilt at once.
    connect(document, &PatchDocument::fileUsed, this, [this](const QString& path) {
        recent.Add(path);
        RebuildRecentMenu();
    });
    // The waveform shows the run as it computes and the sound once done.
    connect(document, &PatchDocument::runStarted, waveView, &WaveViewPane::SoundChanged);
    connect(document, &PatchDocument::soundDropped, waveView, &WaveViewPane::Clear);
    // Progress is drawn only while Show Graph is checked; otherwise the waveform waits for the
    // finished sound.
    connect(document, &PatchDocument::runProgress, this, [this](int32_t total) {
        if (showGraph) waveView->ShowProgress(document->Session(), total);
    });
    // A single playback tick moves both the waveform playhead and the level meter, so the two stay
    // in step.
    connect(document, &PatchDocument::playbackMoved, this, [this] {
        waveView->SetPlayhead(document->PlayedSamples());
        meter->SetLevel(document->PlayingPeak());
    });
    connect(waveView, &WaveViewPane::playFromRequested, document, &PatchDocument::PlayFrom);
    connect(document, &PatchDocument::liveLogLine, this, [this](const QString& text, zun::Severity severity) {
        logView->AppendText(text.toUtf8().constData(), severity);
    });
    connect(document, &PatchDocument::liveLevel, meter, &LevelMeter::SetLevel);
    // The live label hides itself when its text is empty, so it takes no status bar space outside
    // live play.
    connect(document, &PatchDocument::liveStatus, this, [this](const QString& text) {
        liveLabel->setText(text);
        liveLabel->setVisible(!text.isEmpty());
    });
}

void MainWindow::CreatePanes() {
    splitter = new QSplitter(Qt::Vertical, this);
    patchView = new PatchView(document);
    waveView = new WaveViewPane;
    logView = new LogPane;
    patchView->setWhatsThis(QStringLiteral("The patch: its modules and the links between them."));
    waveView->setWhatsThis(
        QStringLiteral("The waveform of the last sound: click to zoom, right-click to zoom out, arrow keys to "
                       "scroll."));
    logView->setWhatsThis(QStringLiteral("The log: what Zun did and what went wrong."));
    splitter->addWidget(patchView);
    splitter->addWidget(waveView);
    splitter->addWidget(logView);
    // Non-collapsible panes can't be dragged to zero height, so each pane stays reachable by focus
    // and pane cycling.
    splitter->setChildrenCollapsible(false);
    // Only the patch row stretches; extra height from resizing the window all goes to it.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 0);
    // Splitter child order is patch, waveform, log, the same order as Pane's values, which
    // CyclePane and the split-mode keys rely on.
    splitter->setSizes({kPatchRowHeight, kWaveRowHeight, kLogRowHeight});
    setCentralWidget(splitter);
    // From here on the log pane takes every message; earlier ones are gone.
    InstallLogSink(logView);
    zun::WriteProgramLog(zun::Severity::Message, "Welcome to Zun\n");
}

void MainWindow::CreateActions() {
    for (const CommandSpec& command : CommandTable()) {
        // The action text starts as the tooltip; CreateMenus later replaces it with the menu
        // item's text for commands that appear in a menu.
        auto* action = new QAction(QString::fromUtf8(command.tip), this);
        // An empty prompt leaves the status tip unset. The What's This text prefers the longer
        // prompt and falls back to the tip.
        if (*command.prompt) action->setStatusTip(QString::fromUtf8(command.prompt));
        if (*command.tip) {
            action->setToolTip(QString::fromUtf8(command.tip));
            action->setWhatsThis(QString::fromUtf8(*command.prompt ? command.prompt : command.tip));
        }
        QList<QKeySequence> keys;
        for (const char* k : command.keys) keys << QKeySequence(QString::fromUtf8(k));
        action->setShortcuts(keys);
        // Whether a command is checkable comes only from the table; Bind's checked rule merely
        // sets the state.
        action->setCheckable(command.checkable);
        if (command.hasGlyph) action->setIcon(GlyphIcon(command.glyph));
        // Keys work whether or not the command sits in a menu.
        addAction(action);
        commandActions[command.id] = action;
    }
}

// An empty enabled rule means always enabled, and an empty checked rule leaves the check state
// alone. Binding the same id again adds a second handler but replaces its rules.
void MainWindow::Bind(Command id, std::function<void()> handler, std::function<bool()> enabled,
                      std::function<bool()> checked) {
    QAction* action = Action(id);
    // Every triggered command re-evaluates all rules afterwards, so that, say, Save disables
    // Save-dependent items at once without a separate signal.
    connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] {
        handler();
        UpdateActions();
    });
    rules[id] = Rules{std::move(enabled), std::move(checked)};
}

void MainWindow::BindCommands() {
    // Shared rules for commands that make sense in only one pane.
    auto inPatch = [this] { return activePane == Pane::Patch; };
    auto inLog = [this] { return activePane == Pane::Log; };
    Bind(Command::New, [this] { document->New(); });
    Bind(Command::Open, [this] { document->OpenChosen(); });
    Bind(Command::Save, [this] { document->Save(); });
    Bind(Command::SaveAs, [this] { document->SaveAs(); });
    // Export needs a finished sound and no running synthesis; Export Selection also needs a
    // waveform range.
    Bind(Command::ExportSound, [this] { ExportSound(false); },
         [this] { return !document->Synthesizing() && document->HasSound(); });
    Bind(Command::ExportSelection, [this] { ExportSound(true); },
         [this] { return !document->Synthesizing() && document->HasSound() && waveView->HasSelection(); });
    Bind(Command::Print, [this] {
        // Both print paths use the one lazily created printer, so choices made in Print Setup
        // carry over.
        QPrintDialog dialog(Printer(), this);
        if (dialog.exec() == QDialog::Accepted) PrintPatch(Printer());
    }, inPatch);
    Bind(Command::PrintPreview, [this] {
        QPrintPreviewDialog preview(Printer(), this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintPatch(p); });
        preview.exec();
    }, inPatch);
    Bind(Command::PrintSetup, [this] { QPageSetupDialog(Printer(), this).exec(); });
    Bind(Command::Exit, [this] { close(); });
    // Undo and Redo take back patch edits in the patch pane; the read-only
    // log has nothing to undo.
    Bind(Command::Undo, [this] { patchView->Undo(); }, [this] {
        return activePane == Pane::Patch ? patchView->CanUndo() : activePane == Pane::Log && logView->CanUndo();
    });
    Bind(Command::Redo, [this] { patchView->Redo(); }, [this] { return activePane == Pane::Patch && patchView->CanRedo(); });
    // The log is read-only: Cut and Paste are never enabled.
    Bind(Command::Cut, [] {}, [this, inLog] { return inLog() && logView->CanCut(); });
    Bind(Command::Copy, [this] { logView->copy(); }, [this, inLog] { return inLog() && logView->CanCopy(); });
    Bind(Command::Paste, [] {}, [this, inLog] { return inLog() && logView->CanPaste(); });
    // The toolbar and status bar toggles flip visibility, and their checked rules read it back, so
    // a menu check always shows what is on screen.
    Bind(Command::ToggleToolbar, [this] { toolBar->setVisible(toolBar->isHidden()); }, {},
         [this] { return !toolBar->isHidden(); });
    Bind(Command::ToggleStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); }, {},
         [this] { return !statusBar()->isHidden(); });
    Bind(Command::Split, [this] { StartSplitMode(); });
    Bind(Command::NextPane, [this] { CyclePane(1); });
    Bind(Command::PreviousPane, [this] { CyclePane(-1); });
    Bind(Command::PatchZoomIn, [this] { patchView->ZoomIn(); });
    Bind(Command::PatchZoomOut, [this] { patchView->ZoomOut(); });
    Bind(Command::PatchZoomFit, [this] { patchView->ZoomToFit(); });
    Bind(Command::WaveZoomIn, [this] { waveView->ZoomAtMiddle(0.5); });
    Bind(Command::WaveZoomOut, [this] { waveView->ZoomAtMiddle(2.0); });
    Bind(Command::WaveZoomSelection, [this] { waveView->ZoomToSelection(); }, [this] { return waveView->HasSelection(); });
    Bind(Command::Spectrogram, [this] { waveView->SetShowSpectrogram(!waveView->ShowsSpectrogram()); }, {},
         [this] { return waveView->ShowsSpectrogram(); });
    Bind(Command::Synthesize, [this] { document->Synthesize(); });
    // With a range selected in the waveform, Play plays that range.
    Bind(Command::Play, [this] {
        // The range comes from the waveform's current selection bounds in samples, as the pane
        // reports them.
        if (waveView->HasSelection())
            document->PlayRange(waveView->SelectionStart(), waveView->SelectionEnd());
        else
            document->Play();
    });
    // A second Play Live, like Abort, stops it.
    Bind(Command::PlayLive, [this] { document->Live() ? document->Abort() : void(document->PlayLive()); }, {},
         [this] { return document->Live(); });
    // Enabled only while there is something to stop, so that Esc is free
    // for everything else the rest of the time.
    Bind(Command::AbortSynth, [this] { document->Abort(); },
         [this] { return document->Synthesizing() || document->Playing() || document->Live(); });
    // Flips the flag the runProgress handler checks, so drawing during a run starts or stops from
    // the next progress signal.
    Bind(Command::ShowGraph, [this] { showGraph = !showGraph; }, inPatch, [this] { return showGraph; });
    Bind(Command::ShowMemoryUsage, [] {}, [] { return false; });
    Bind(Command::MemoryLimit, [this] { AskMemoryLimit(); }, [this] { return !document->Synthesizing(); });
    Bind(Command::ListenDuringSynth, [this] { document->SetListening(!document->Listening()); }, inPatch,
         [this] { return document->Listening(); });
    Bind(Command::ZoomIn, [this] { waveView->SetClickMode(WaveViewPane::ClickMode::ZoomIn); }, {},
         [this] { return waveView->GetClickMode() == WaveViewPane::ClickMode::ZoomIn; });
    Bind(Command::ZoomOut, [this] { waveView->SetClickMode(WaveViewPane::ClickMode::ZoomOut); }, {},
         [this] { return waveView->GetClickMode() == WaveViewPane::ClickMode::ZoomOut; });
    Bind(Command::ZoomFullyOut, [this] { waveView->FullView(); });
    Bind(Command::GraphDots, [this] { waveView->SetDrawMode(WaveViewPane::DrawMode::Dots); }, {},
         [this] { return waveView->GetDrawMode() == WaveViewPane::DrawMode::Dots; });
    Bind(Command::GraphLines, [this] { waveView->SetDrawMode(WaveViewPane::DrawMode::Lines); }, {},
         [this] { return waveView->GetDrawMode() == WaveViewPane::DrawMode::Lines; });
    Bind(Command::HelpTopics, [this] { ShowHelp(kContentsTopic); });
    Bind(Command::Help, [this] {
        // A topic of 0 from the patch view means it has none for the current spot, and the
        // window's general topic is shown instead.
        int topic = activePane == Pane::Patch ? patchView->HelpTopic() : 0;
        ShowHelp(topic ? topic : kWindowTopic);
    });
    Bind(Command::ContextHelp, [] { QWhatsThis::enterWhatsThisMode(); });
    Bind(Command::About, [this] { AboutBox(this).exec(); });
    Bind(Command::RecentFile, [] {});
}

QPrinter* MainWindow::Printer() {
    // Created on first use at high resolution and then kept for the window's lifetime.
    if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return printer.get();
}

void MainWindow::CreateMenus() {
    for (const MenuSpec& entry : MenuTable()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(entry.title));
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateActions);
        for (const MenuItemSpec& item : entry.items) {
            // In the menu table, Command::None marks a separator and Command::RecentFiles marks
            // where the recent-file entries go.
            if (item.id == Command::None) {
                menu->addSeparator();
            } else if (item.id == Command::RecentFiles) {
                fileMenu = menu;
                // The hidden anchor keeps that place: RebuildRecentMenu inserts entries before it,
                // so they land at the right spot however often the menu is rebuilt.
                recentAnchor = new QAction(this);
                recentAnchor->setVisible(false);
                menu->addAction(recentAnchor);
            } else {
                QAction* action = Action(item.id);
                action->setText(QString::fromUtf8(item.text));
                menu->addAction(action);
            }
        }
    }
    // Called after every menu exists, so fileMenu and recentAnchor are set before entries are
    // inserted.
    RebuildRecentMenu();
}

void MainWindow::CreateToolBar() {
    toolBar = addToolBar(QStringLiteral("Toolbar"));
    toolBar->setObjectName(QStringLiteral("Toolbar"));
    toolBar->setIconSize(QSize(22, 22));
    toolBar->setMovable(true);
    // Toolbar buttons reuse the same QActions as the menus, so their enabled and checked states
    // always agree.
    for (Command id : ToolbarTable()) {
        if (id == Command::None)
            toolBar->addSeparator();
        else
            toolBar->addAction(Action(id));
    }
    // Hiding the toolbar by any means, such as its context menu, re-evaluates the rules, keeping
    // the Toolbar command's check mark correct.
    connect(toolBar, &QToolBar::visibilityChanged, this, &MainWindow::UpdateActions);
    // While a run starts, its Abort button is heard.
    document->Guard()->SetAbortControl(
        [this](QObject* o) { return o && o == toolBar->widgetForAction(Action(Command::AbortSynth)); });
}

void MainWindow::CreateStatusBar() {
    messageLabel = new QLabel(QString::fromUtf8(kIdleText));
    messageLabel->setContentsMargins(4, 0, 4, 0);
    // Stretch 1 lets the message label fill the left side, with the permanent widgets pushed to
    // the right.
    statusBar()->addWidget(messageLabel, 1);
    // After a prompt the pane returns to the idle text.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        // An empty message means a temporary prompt has ended, so the idle text returns; non-empty
        // messages are left alone.
        if (message.isEmpty()) messageLabel->setText(QString::fromUtf8(kIdleText));
    });
    // The live run's load and missed periods, while it plays.
    liveLabel = new QLabel;
    liveLabel->setContentsMargins(4, 0, 4, 0);
    liveLabel->setVisible(false);
    statusBar()->addPermanentWidget(liveLabel);
    meter = new LevelMeter;
    statusBar()->addPermanentWidget(meter);
    locks = std::make_unique<LockIndicators>();
    // Without lock support, neither the labels nor the timer are created, so UpdateLocks is never
    // called with null labels.
    if (!locks->Available()) return;
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; i++) {
        lockLabels[i] = new QLabel;
        lockLabels[i]->setAlignment(Qt::AlignCenter);
        // Every label is as wide as "SCRL" plus padding, so the status bar doesn't shift as labels
        // empty and fill.
        lockLabels[i]->setMinimumWidth(lockLabels[i]->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        lockLabels[i]->setProperty("lockName", QString::fromUtf8(names[i]));
        statusBar()->addPermanentWidget(lockLabels[i]);
    }
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &MainWindow::UpdateLocks);
    poll->start(kLockPollMs);
    UpdateLocks();
}

void MainWindow::UpdateLocks() {
    unsigned state = locks->State();
    for (int i = 0; i < 3; i++)
        lockLabels[i]->setText((state >> i) & 1 ? lockLabels[i]->property("lockName").toString() : QString());
}

void MainWindow::RebuildRecentMenu() {
    // The old entries are deleted before new ones are built, so repeated rebuilds never leave
    // duplicates in the menu.
    qDeleteAll(recentActions);
    recentActions.clear();
    const QStringList& files = recent.Files();
    // An empty list shows a single disabled placeholder so the menu keeps its place.
    if (files.isEmpty()) {
        auto* none = new QAction(QStringLiteral("Recent File"), this);
        none->setEnabled(false);
        fileMenu->insertAction(recentAnchor, none);
        recentActions << none;
        return;
    }
    for (int i = 0; i < files.size(); i++) {
        // Long paths are shortened in the middle to about 360 pixels. A literal '&' is doubled so
        // Qt doesn't read it as a mnemonic, while the leading "&1", "&2" give Alt-number
        // shortcuts.
        QString shown = fontMetrics().elidedText(files[i], Qt::ElideMiddle, 360);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), this);
        action->setStatusTip(QString::fromUtf8(FindCommand(Command::RecentFile)->prompt));
        QString path = files[i];
        connect(action, &QAction::triggered, this, [this, path] {
            // An entry is dropped only when opening failed and the file no longer exists. A
            // cancelled prompt or a file that fails to load stays listed.
            if (!OpenFile(path) && !QFileInfo::exists(path)) {
                recent.Remove(path);
                RebuildRecentMenu();
            }
        });
        fileMenu->insertAction(recentAnchor, action);
        recentActions << action;
    }
}

QAction* MainWindow::Action(Command id) const {
    auto it = commandActions.find(id);
    // An id with no action gives null; Bind and UpdateActions use the result unchecked, so every
    // bound id must be in the command table.
    return it == commandActions.end() ? nullptr : it->second;
}

QString MainWindow::StatusMessage() const {
    QString temporary = statusBar()->currentMessage();
    // A temporary status message wins over the label's text, matching what the status bar shows.
    return temporary.isEmpty() ? messageLabel->text() : temporary;
}

QWidget* MainWindow::PaneWidget(Pane pane) const {
    switch (pane) {
    case Pane::Patch:
        return patchView;
    case Pane::Wave:
        return waveView;
    case Pane::Log:
        break;
    }
    // Log and any other value both fall through to the log pane, so the function never returns
    // null.
    return logView;
}

void MainWindow::ActivatePane(Pane pane) {
    PaneWidget(pane)->setFocus(Qt::OtherFocusReason);
    // Without a focus window (offscreen, minimised) focus changes are not
    // reported; the pane is active all the same.
    activePane = pane;
    // activePane is set here directly, instead of waiting for FocusChanged, so the commands follow
    // even when no focus event arrives.
    UpdateActions();
}

void MainWindow::FocusChanged(QWidget* now) {
    // A null widget, when focus leaves the application, keeps the last active pane.
    if (!now) return;
    for (Pane pane : {Pane::Patch, Pane::Wave, Pane::Log}) {
        QWidget* w = PaneWidget(pane);
        // Focus on any widget inside a pane counts for that pane. Focus outside all three, such as
        // on the toolbar, changes nothing.
        if (w == now || w->isAncestorOf(now)) {
            activePane = pane;
            UpdateActions();
            return;
        }
    }
}

void MainWindow::CyclePane(int step) {
    // Adding 3 keeps the modulo non-negative. Patch (0) with step -1 gives (0-1+3)%3 = 2, Log, and
    // Log with step +1 gives 6%3 = 0, Patch.
    int next = (int(activePane) + step + 3) % 3;
    ActivatePane(Pane(next));
}

void MainWindow::UpdateActions() {
    for (const auto& [id, rule] : rules) {
        QAction* action = Action(id);
        // A missing enabled rule leaves the action enabled, and a missing checked rule leaves its
        // check state alone.
        action->setEnabled(!rule.enabled || rule.enabled());
        if (rule.checked) action->setChecked(rule.checked());
    }
}

namespace {
struct ExportKind {
    const char* filter;
    zun::Container container;
    zun::SampleFormat sampleFormat;
};
// The order here is the order of the file dialog's filters, and the first entry is the fallback
// for an unknown filter.
const ExportKind kExportKinds[] = {
    {"WAVE, 16-bit (*.wav)", zun::Container::Wave, zun::SampleFormat::S16},
    {"WAVE, 24-bit (*.wav)", zun::Container::Wave, zun::SampleFormat::S24},
    {"WAVE, 32-bit float (*.wav)", zun::Container::Wave, zun::SampleFormat::F32},
    {"AIFF, 16-bit (*.aif *.aiff)", zun::Container::Aiff, zun::SampleFormat::S16},
    {"AIFF, 24-bit (*.aif *.aiff)", zun::Container::Aiff, zun::SampleFormat::S24},
    {"AIFF, 32-bit float (*.aif *.aiff)", zun::Container::Aiff, zun::SampleFormat::F32},
    {"FLAC, 16-bit (*.flac)", zun::Container::Flac, zun::SampleFormat::S16},
    {"FLAC, 24-bit (*.flac)", zun::Container::Flac, zun::SampleFormat::S24},
    {"Ogg Vorbis (*.ogg)", zun::Container::Ogg, zun::SampleFormat::S16},
    {"Opus (*.opus)", zun::Container::Opus, zun::SampleFormat::S16},
};
}  // namespace

QStringList MainWindow::ExportSoundFilters() {
    QStringList filters;
    for (const ExportKind& kind : kExportKinds) filters << QString::fromUtf8(kind.filter);
    return filters;
}

std::string MainWindow::ExportSoundAs(QString path, const QString& filter, int32_t first, int32_t end) {
    // An unknown or empty filter falls back to the first kind, 16-bit WAVE.
    const ExportKind* kind = &kExportKinds[0];
    for (const ExportKind& k : kExportKinds)
        if (filter == QString::fromUtf8(k.filter)) kind = &k;
    // The filter's extensions, from "(*.aif *.aiff)".
    const QString patterns = QString::fromUtf8(kind->filter).section('(', 1).chopped(1);
    bool hasExtension = false;
    for (const QString& pattern : patterns.split(' '))
        hasExtension = hasExtension || path.endsWith(pattern.mid(1), Qt::CaseInsensitive);
    if (!hasExtension) path += patterns.split(' ').first().mid(1);
    path = QFileInfo(path).absoluteFilePath();
    const std::string why = document->ExportSound(path, kind->container, kind->sampleFormat, first, end);
    if (why.empty()) {
        // Say what was written, and where.
        const double rate = document->SoundRate();
        // A negative end means the sound's end, and an end past the sound is cut to its length.
        // Example: first 1000, end -1, length 48000 at 48000 Hz gives 47000 samples, reported as
        // 0.979 s.
        const int32_t last = end < 0 ? document->SoundLength() : std::min(end, document->SoundLength());
        const int32_t samples = std::max(0, last - std::max(0, first));
        const QString text = QStringLiteral("Exported %1 s (%2 samples at %3 Hz) to %4 as %5")
                                 .arg(rate > 0 ? samples / rate : 0.0, 0, 'f', 3)
                                 .arg(samples)
                                 .arg(rate)
                                 .arg(QDir::toNativeSeparators(path), QString::fromUtf8(kind->filter).section(" (", 0, 0));
        zun::WriteProgramLog(zun::Severity::Message, text.toStdString() + "\n");
        // The same text goes to the program log and, for kConfirmationMs, to the status bar;
        // nothing is shown on failure, as the caller reports the reason.
        statusBar()->showMessage(text, kConfirmationMs);
    }
    return why;
}

void MainWindow::AskMemoryLimit() {
    bool ok = false;
    // The dialog accepts 1 to 1048576 MiB in steps of 64 and starts from the current limit.
    const int mib = QInputDialog::getInt(
        this, QStringLiteral("Memory Limit"),
        QStringLiteral("The most memory one run may take as it grows, in MiB\n"
                       "(note and key copies, folders, score notes, tables, delay lines,\n"
                       "strings, samples). A run that would pass it stops and says why.\n"
                       "The default is %1 MiB.")
            .arg(PatchDocument::DefaultMemoryLimitMiB()),
        document->MemoryLimitMiB(), 1, 1048576, 64, &ok);
    // Cancelling leaves the limit unchanged.
    if (ok) document->SetMemoryLimitMiB(mib);
}

void MainWindow::ExportSound(bool selection) {
    // A selection export without a selection does nothing, even if the action was triggered while
    // enabled.
    if (selection && !waveView->HasSelection()) return;
    QString filter;
    const QString path = QFileDialog::getSaveFileName(this, selection ? tr("Export Selection") : tr("Export Sound"),
                                                      document->SuggestedSoundPath(selection),
                                                      ExportSoundFilters().join(";;"), &filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    const std::string why = selection ? ExportSoundAs(path, filter, waveView->SelectionStart(), waveView->SelectionEnd())
                                      : ExportSoundAs(path, filter);
    if (!why.empty())
        QMessageBox::warning(this, tr("Export Sound"), tr("Can't export the sound: %1").arg(QString::fromStdString(why)));
}

bool MainWindow::OpenFile(const QString& path) { return document->OpenWithPrompt(path); }

HelpWindow* MainWindow::Help() {
    // Created on first use, parented to the window, and reused afterwards.
    if (!helpWindow) helpWindow = new HelpWindow(this);
    return helpWindow;
}

void MainWindow::ShowHelp(int topic) { Help()->ShowTopic(topic); }

void MainWindow::UpdateTitle() {
    // Qt replaces the "[*]" placeholder with its modified mark only while setWindowModified is
    // true, so the title follows the document's modified state.
    setWindowTitle(QStringLiteral("%1[*] - Zun").arg(document->Name()));
    setWindowModified(document->IsModified());
}

void MainWindow::PrintPatch(QPrinter* target) { PrintPatchPicture(*patchView, target); }

void MainWindow::StartSplitMode() {
    sizesBeforeSplit = splitter->sizes();
    splitting = true;
    // Handle 1 lies between the first two widgets, so split mode moves the patch/waveform divider;
    // the log row keeps its height.
    QWidget* handle = splitter->handle(1);
    QCursor::setPos(handle->mapToGlobal(handle->rect().center()));
    // Grabbing the keyboard and the mouse sends every key and click to this window until
    // EndSplitMode releases them. The old sizes allow Esc to undo.
    grabKeyboard();
    grabMouse(QCursor(Qt::SizeVerCursor));
    statusBar()->showMessage(
        QStringLiteral("Move the divider with Up and Down; Enter or a click keeps it, Esc puts it back"));
}

void MainWindow::EndSplitMode(bool keep) {
    splitting = false;
    releaseKeyboard();
    releaseMouse();
    // Esc restores the sizes saved when split mode began; Enter or a click keeps the current ones.
    if (!keep) splitter->setSizes(sizesBeforeSplit);
    statusBar()->clearMessage();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (!splitting) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    QList<int> sizes = splitter->sizes();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        int step = event->key() == Qt::Key_Up ? -kSplitStep : kSplitStep;
        // The clamp keeps the patch and waveform rows at least 24 pixels high. Example: patch at
        // 30 with Up gives step max(-8, 24-30) = -6, leaving the patch at 24.
        step = std::clamp(step, 24 - sizes[0], sizes[1] - 24);
        // The waveform loses exactly what the patch gains, so their total and the log row stay the
        // same.
        sizes[0] += step;
        sizes[1] -= step;
        splitter->setSizes(sizes);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndSplitMode(true);
        break;
    case Qt::Key_Escape:
        EndSplitMode(false);
        break;
    default:
        break;
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // While the mouse is grabbed, a click anywhere ends split mode and keeps the divider where it
    // is.
    if (splitting)
        EndSplitMode(true);
    else
        QMainWindow::mousePressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Split mode ends first, releasing the grabs so the save prompt can take input.
    if (splitting) EndSplitMode(false);
    // A refused or cancelled save keeps the window open and skips the steps below.
    if (!document->SaveModified()) {
        event->ignore();
        return;
    }
    // Any run or playback stops before the settings are saved and the window goes.
    document->Abort();
    QSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kSplitterKey, splitter->saveState());
    if (helpWindow) helpWindow->close();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Only drags whose first URL is a local file are accepted; others show no drop cursor.
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    // The window is raised first so any save-changes prompt that OpenFile shows appears in front.
    // Only the first dropped file is opened.
    activateWindow();
    OpenFile(urls.first().toLocalFile());
}
