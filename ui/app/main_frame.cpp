/*
 * Builds and runs the main window: patch, waveform and log panes in a vertical splitter, a
 * document tied to the first two, and menus, a toolbar and keys made from command tables. Each
 * command becomes one QAction stored by its id. Triggering an action calls Run, which dispatches
 * the command and then calls UpdateCommands to reset enabled and checked states from the active
 * pane, the patch session and the waveform's modes. The active pane follows keyboard focus or is
 * set by ActivatePane. A keyboard split mode moves the first divider, and the window and splitter
 * geometry are kept in QSettings between runs.
 */
#include "ui/app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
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
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>
#include <algorithm>

#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "sound/sound_export.h"
#include "sound/sound_stream.h"
#include "ui/app/about_box.h"
#include "ui/app/artwork.h"
#include "ui/app/help_pages.h"
#include "ui/app/help_window.h"
#include "ui/app/lock_indicators.h"
#include "ui/doc/czun_doc.h"
#include "ui/doc/document_prompts.h"
#include "ui/host/log_sink.h"
#include "ui/log/czun_log.h"
#include "ui/patch/czun_view.h"
#include "ui/patch/patch_print.h"
#include "ui/wave/wave_view_pane.h"

namespace {
// The rows' preferred heights, top down; the log takes what is left.
constexpr int kPatchRowHeight = 232;
constexpr int kWaveRowHeight = 100;
constexpr int kLogRowHeight = 500;
// How many pixels the first divider moves for each Up or Down in split mode.
constexpr int kSplitStep = 8;
// The lock lights are polled at this interval.
constexpr int kLockPollMs = 300;
// QSettings keys; the part before the slash puts both values in one group.
const char* kGeometryKey = "Main Window/geometry";
const char* kSplitterKey = "Main Window/panes";

// A first start is wide, as desktop windows are, so the patch shows more
// than a few columns; it stays 720 high because the log row takes whatever
// height the patch and waveform rows leave.
QSize FirstWindowSize() {
    QSize size(820, 720);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size();
        // The size is widened to three quarters of the free screen width when that is more, then
        // capped by the free area. With 1920 by 1040 free, 820 by 720 becomes 1440 by 720.
        size = size.expandedTo(QSize(room.width() * 3 / 4, 0)).boundedTo(room);
    }
    return size;
}
}  // namespace

// With no prompts object given, the frame makes dialog prompts and owns them; a prompts object
// that is passed in stays its caller's.
CMainFrame::CMainFrame(DocumentPrompts* prompts) {
    if (!prompts) {
        ownPrompts = std::make_unique<DialogPrompts>(this);
        prompts = ownPrompts.get();
    }
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    // Panes come first because the document is built from patchView and waveView. Actions come
    // before the menus and toolbar, which look them up by id.
    CreatePanes();
    document = new CZunDoc(patchView, waveView, prompts, this);
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    // Every focus change in the application reaches FocusChanged, which makes a pane active when
    // the new focus lies in it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    connect(logView, &QPlainTextEdit::copyAvailable, this, [this] { UpdateCommands(); });
    connect(waveView, &WaveViewPane::modesChanged, this, [this] { UpdateCommands(); });
    connect(patchView, &CZunView::statusTextChanged, messageLabel, &QLabel::setText);
    connect(patchView, &CZunView::helpRequested, this, &CMainFrame::ShowHelp);
    connect(patchView, &CZunView::undoStateChanged, this, [this] { UpdateCommands(); });
    connect(document, &CZunDoc::titleChanged, this, &CMainFrame::UpdateTitle);
    // Each path the document reports goes to the front of the recent files, and the menu is
    // rebuilt.
    connect(document, &CZunDoc::fileUsed, this, [this](const QString& path) {
        recent.Add(path);
        RebuildRecentMenu();
    });

    // The first-start size is set before the saved geometry is restored, so it stays in effect
    // when nothing has been saved yet.
    resize(FirstWindowSize());
    QSettings settings;
    restoreGeometry(settings.value(kGeometryKey).toByteArray());
    splitter->restoreState(settings.value(kSplitterKey).toByteArray());
    UpdateTitle();
    patchView->setFocus();
    UpdateCommands();
}

// The log pane stops taking messages before it is destroyed along with the window.
CMainFrame::~CMainFrame() { RemoveLogSink(logView); }

void CMainFrame::CreatePanes() {
    splitter = new QSplitter(Qt::Vertical, this);
    patchView = new CZunView;
    waveView = new WaveViewPane;
    logView = new CZunLog;
    patchView->SetWaveView(waveView);
    patchView->setWhatsThis(QStringLiteral("The patch: its modules and the links between them."));
    waveView->setWhatsThis(
        QStringLiteral("The waveform of the last sound: click to zoom, right-click to zoom out, arrow keys to "
                       "scroll."));
    logView->setWhatsThis(QStringLiteral("The log: what Zun did and what went wrong."));
    splitter->addWidget(patchView);
    splitter->addWidget(waveView);
    splitter->addWidget(logView);
    // Panes can't be dragged down to nothing, and only the log grows when the window gets taller.
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({kPatchRowHeight, kWaveRowHeight, kLogRowHeight});
    setCentralWidget(splitter);
    // From here on the log pane takes every message; earlier ones are gone.
    InstallLogSink(logView);
    LogPrint("Welcome to Zun\n");
}

void CMainFrame::CreateActions() {
    for (const CommandSpec& command : CommandTable()) {
        // The tip serves as the action's text until a menu entry sets its own.
        auto* action = new QAction(QString::fromUtf8(command.tip), this);
        // Empty prompt or tip strings leave out the status tip, the tooltip and the What's This
        // text.
        if (*command.prompt) action->setStatusTip(QString::fromUtf8(command.prompt));
        if (*command.tip) {
            action->setToolTip(QString::fromUtf8(command.tip));
            // The What's This text uses the prompt when there is one, and otherwise the tip.
            action->setWhatsThis(QString::fromUtf8(*command.prompt ? command.prompt : command.tip));
        }
        QList<QKeySequence> keys;
        for (const char* k : command.keys) keys << QKeySequence(QString::fromUtf8(k));
        action->setShortcuts(keys);
        action->setCheckable(command.checkable);
        if (command.hasGlyph) action->setIcon(GlyphIcon(command.glyph));
        Command id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { Run(id); });
        // Keys work whether or not the command sits in a menu.
        addAction(action);
        // The frame owns the actions, and this map is what Action() looks them up in.
        commandActions[id] = action;
    }
}

void CMainFrame::CreateMenus() {
    for (const MenuSpec& entry : MenuTable()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(entry.title));
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
        for (const MenuItemSpec& item : entry.items) {
            // Command::None marks a separator. Command::RecentFiles marks where the recent files
            // go: it records the menu as fileMenu and adds a hidden anchor that RebuildRecentMenu
            // inserts in front of.
            if (item.id == Command::None) {
                menu->addSeparator();
            } else if (item.id == Command::RecentFiles) {
                fileMenu = menu;
                recentAnchor = new QAction(this);
                recentAnchor->setVisible(false);
                menu->addAction(recentAnchor);
            } else {
                // Menu entries set the shared action's text, so a command listed twice shows the
                // later entry's text.
                QAction* action = Action(item.id);
                action->setText(QString::fromUtf8(item.text));
                menu->addAction(action);
            }
        }
    }
    // Fills in the recent files at the anchor the loop placed.
    RebuildRecentMenu();
}

void CMainFrame::CreateToolBar() {
    toolBar = addToolBar(QStringLiteral("Toolbar"));
    toolBar->setObjectName(QStringLiteral("Toolbar"));
    toolBar->setIconSize(QSize(22, 22));
    toolBar->setMovable(true);
    for (Command id : ToolbarTable()) {
        if (id == Command::None)
            toolBar->addSeparator();
        else
            toolBar->addAction(Action(id));
    }
    // When the toolbar is hidden by other means, such as its context menu, the check on Toggle
    // Toolbar follows it.
    connect(toolBar, &QToolBar::visibilityChanged, this, [this] { UpdateCommands(); });
}

void CMainFrame::CreateStatusBar() {
    messageLabel = new QLabel(QString::fromUtf8(kIdleText));
    messageLabel->setContentsMargins(4, 0, 4, 0);
    // Stretch 1 gives the message all the width the lock labels leave.
    statusBar()->addWidget(messageLabel, 1);
    // After a prompt the pane returns to the idle text.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty()) messageLabel->setText(QString::fromUtf8(kIdleText));
    });
    locks = std::make_unique<LockIndicators>();
    // Without lock lights, no labels or timer are made and UpdateLocks never runs.
    if (!locks->Available()) return;
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; i++) {
        lockLabels[i] = new QLabel;
        lockLabels[i]->setAlignment(Qt::AlignCenter);
        // Each label is as wide as SCRL plus 12 px, so the bar doesn't shift when a light goes on
        // or off.
        lockLabels[i]->setMinimumWidth(lockLabels[i]->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        // The name is stored on the label, so UpdateLocks can show it or blank it.
        lockLabels[i]->setProperty("lockName", QString::fromUtf8(names[i]));
        statusBar()->addPermanentWidget(lockLabels[i]);
    }
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &CMainFrame::UpdateLocks);
    poll->start(kLockPollMs);
    UpdateLocks();
}

void CMainFrame::UpdateLocks() {
    unsigned state = locks->State();
    for (int i = 0; i < 3; i++)
        lockLabels[i]->setText((state >> i) & 1 ? lockLabels[i]->property("lockName").toString() : QString());
}

void CMainFrame::RebuildRecentMenu() {
    // Deleting an action removes it from the menu, so the old entries are gone before new ones go
    // in.
    qDeleteAll(recentActions);
    recentActions.clear();
    const QStringList& files = recent.Files();
    if (files.isEmpty()) {
        // An empty list shows a single disabled placeholder entry.
        auto* none = new QAction(QStringLiteral("Recent File"), this);
        none->setEnabled(false);
        fileMenu->insertAction(recentAnchor, none);
        recentActions << none;
        return;
    }
    for (int i = 0; i < files.size(); i++) {
        // Long paths are shortened in the middle to 360 px. Each & is doubled so it shows instead
        // of marking a mnemonic, and the entries read &1, &2 and so on, so their numbers serve as
        // keys.
        QString shown = fontMetrics().elidedText(files[i], Qt::ElideMiddle, 360);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), this);
        action->setStatusTip(QString::fromUtf8(FindCommand(Command::RecentFile)->prompt));
        QString path = files[i];
        connect(action, &QAction::triggered, this, [this, path] {
            // A failed open removes the entry only when the file no longer exists; a file that
            // exists but failed to open stays listed.
            if (!OpenFile(path) && !QFileInfo::exists(path)) {
                recent.Remove(path);
                RebuildRecentMenu();
            }
        });
        fileMenu->insertAction(recentAnchor, action);
        recentActions << action;
    }
}

QAction* CMainFrame::Action(Command id) const {
    auto it = commandActions.find(id);
    // Null for an id with no action. set() in UpdateCommands uses the result without checking, so
    // each id it names must have an action.
    return it == commandActions.end() ? nullptr : it->second;
}

QString CMainFrame::StatusMessage() const {
    QString temporary = statusBar()->currentMessage();
    // A temporary status bar message, such as the split mode prompt, takes precedence over the
    // label.
    return temporary.isEmpty() ? messageLabel->text() : temporary;
}

QWidget* CMainFrame::PaneWidget(Pane pane) const {
    switch (pane) {
    case Pane::Patch:
        return patchView;
    case Pane::Wave:
        return waveView;
    case Pane::Log:
        // Log falls through to the return below, which also serves any value outside the three
        // named panes.
        break;
    }
    return logView;
}

void CMainFrame::ActivatePane(Pane pane) {
    PaneWidget(pane)->setFocus(Qt::OtherFocusReason);
    // Without a focus window (offscreen, minimised) focus changes are not
    // reported; the pane is active all the same.
    activePane = pane;
    UpdateCommands();
}

void CMainFrame::FocusChanged(QWidget* now) {
    if (!now) return;
    for (Pane pane : {Pane::Patch, Pane::Wave, Pane::Log}) {
        QWidget* w = PaneWidget(pane);
        // Focus on a widget inside a pane counts for that pane. Focus anywhere else, such as the
        // toolbar, leaves the active pane as it was.
        if (w == now || w->isAncestorOf(now)) {
            activePane = pane;
            UpdateCommands();
            return;
        }
    }
}

void CMainFrame::CyclePane(int step) {
    // Adding 3 keeps the sum non-negative when step is -1, so the cycle wraps both ways: (0 - 1 +
    // 3) % 3 is 2.
    int next = (int(activePane) + step + 3) % 3;
    ActivatePane(Pane(next));
}

void CMainFrame::UpdateCommands() {
    // checked -1 leaves the check state alone, and 0 or 1 sets it.
    auto set = [this](Command id, bool enabled, int checked = -1) {
        QAction* a = Action(id);
        a->setEnabled(enabled);
        if (checked >= 0) a->setChecked(checked != 0);
    };
    const bool patch = activePane == Pane::Patch;
    const bool log = activePane == Pane::Log;
    // Exporting needs a finished run: the session must not be synthesizing and must have a current
    // stream with samples in it.
    PatchSession* editor = patchView->Session();
    set(Command::ExportSound,
        editor->GetState() != PatchSession::Synthesizing && editor->CurrentStream() && editor->CurrentStream()->count > 0);
    set(Command::Print, patch);
    set(Command::PrintPreview, patch);
    // Undo and Redo take back patch edits in the patch pane; the read-only
    // log has nothing to undo.
    set(Command::Undo, patch ? patchView->CanUndo() : log && logView->CanUndo());
    set(Command::Redo, patch && patchView->CanRedo());
    set(Command::Cut, log && logView->CanCut());
    set(Command::Copy, log && logView->CanCopy());
    set(Command::Paste, log && logView->CanPaste());
    set(Command::ToggleToolbar, true, !toolBar->isHidden());
    set(Command::ToggleStatusBar, true, !statusBar()->isHidden());
    set(Command::ShowGraph, patch, patchView->showGraph);
    set(Command::ShowMemoryUsage, false);
    set(Command::ListenDuringSynth, patch, editor->listenFlag);
    set(Command::ZoomIn, true, waveView->GetClickMode() == WaveViewPane::ClickMode::ZoomIn);
    set(Command::ZoomOut, true, waveView->GetClickMode() == WaveViewPane::ClickMode::ZoomOut);
    set(Command::GraphDots, true, waveView->GetDrawMode() == WaveViewPane::DrawMode::Dots);
    set(Command::GraphLines, true, waveView->GetDrawMode() == WaveViewPane::DrawMode::Lines);
}

namespace {
// One choice in the Export Sound dialog: its filter text, plus the container and sample format
// handed to ExportSound.
struct ExportKind {
    const char* filter;
    int32_t container;
    int32_t sampleFormat;
};
// This order is the order of the dialog's filter list, and the first entry is the default when the
// chosen filter matches none.
const ExportKind kExportKinds[] = {
    {"WAVE, 16-bit (*.wav)", kContainerWave, kSample16},
    {"WAVE, 24-bit (*.wav)", kContainerWave, kSample24},
    {"WAVE, 32-bit float (*.wav)", kContainerWave, kSampleFloat},
    {"AIFF, 16-bit (*.aif *.aiff)", kContainerAiff, kSample16},
    {"AIFF, 24-bit (*.aif *.aiff)", kContainerAiff, kSample24},
    {"AIFF, 32-bit float (*.aif *.aiff)", kContainerAiff, kSampleFloat},
    {"FLAC, 16-bit (*.flac)", kContainerFlac, kSample16},
    {"FLAC, 24-bit (*.flac)", kContainerFlac, kSample24},
    {"Ogg Vorbis (*.ogg)", kContainerOgg, kSample16},
    {"Opus (*.opus)", kContainerOpus, kSample16},
};
}  // namespace

QStringList CMainFrame::ExportSoundFilters() {
    QStringList filters;
    for (const ExportKind& kind : kExportKinds) filters << QString::fromUtf8(kind.filter);
    return filters;
}

// path is taken by value so an extension can be appended to it.
std::string CMainFrame::ExportSoundAs(QString path, const QString& filter) {
    const ExportKind* kind = &kExportKinds[0];
    // A filter matching no entry falls back to 16-bit WAVE.
    for (const ExportKind& k : kExportKinds)
        if (filter == QString::fromUtf8(k.filter)) kind = &k;
    // The filter's extensions, from "(*.aif *.aiff)".
    const QString patterns = QString::fromUtf8(kind->filter).section('(', 1).chopped(1);
    bool hasExtension = false;
    for (const QString& pattern : patterns.split(' '))
        hasExtension = hasExtension || path.endsWith(pattern.mid(1), Qt::CaseInsensitive);
    // When no pattern matches, the first extension is appended: "song" with a FLAC filter becomes
    // "song.flac".
    if (!hasExtension) path += patterns.split(' ').first().mid(1);
    PatchSession* editor = patchView->Session();
    LogScope scope(editor->Log());
    // An empty result means the export succeeded; any other result is the reason, which
    // ExportSound() shows in a warning.
    return ::ExportSound(editor->CurrentStream(), path.toStdString().c_str(), kind->container, kind->sampleFormat);
}

void CMainFrame::ExportSound() {
    QString filter;
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export Sound"), QString(), ExportSoundFilters().join(";;"), &filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    const std::string why = ExportSoundAs(path, filter);
    if (!why.empty())
        QMessageBox::warning(this, tr("Export Sound"), tr("Can't export the sound: %1").arg(QString::fromStdString(why)));
}

void CMainFrame::Run(Command id) {
    // A command whose action is disabled does nothing, even when Run is called directly; ids with
    // no action go through.
    if (QAction* a = Action(id); a && !a->isEnabled()) return;
    switch (id) {
    case Command::New:
        document->New();
        break;
    case Command::Open:
        document->OpenChosen();
        break;
    case Command::Save:
        document->Save();
        break;
    case Command::SaveAs:
        document->SaveAs();
        break;
    case Command::ExportSound:
        ExportSound();
        break;
    case Command::Print: {
        // The printer is made on first use and then kept, so settings chosen in one dialog carry
        // over to later prints, previews and page setup.
        if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), this);
        if (dialog.exec() == QDialog::Accepted) PrintPatch(printer.get());
        break;
    }
    case Command::PrintPreview: {
        if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintPreviewDialog preview(printer.get(), this);
        // The preview asks for its pages through paintRequested, which draws the patch onto the
        // preview's printer.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintPatch(p); });
        preview.exec();
        break;
    }
    case Command::PrintSetup: {
        if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPageSetupDialog(printer.get(), this).exec();
        break;
    }
    case Command::Exit:
        close();
        break;
    case Command::Copy:
        logView->copy();
        break;
    case Command::Undo:
        if (activePane == Pane::Patch) patchView->Undo();
        break;
    case Command::Redo:
        if (activePane == Pane::Patch) patchView->Redo();
        break;
    case Command::Cut:
    case Command::Paste:
        // The log is read-only: these are never enabled.
        break;
    case Command::ToggleToolbar:
        toolBar->setVisible(toolBar->isHidden());
        break;
    case Command::ToggleStatusBar:
        statusBar()->setVisible(statusBar()->isHidden());
        break;
    case Command::Split:
        StartSplitMode();
        break;
    case Command::NextPane:
        CyclePane(1);
        break;
    case Command::PreviousPane:
        CyclePane(-1);
        break;
    case Command::Synthesize:
        patchView->Synthesize();
        break;
    case Command::Play:
        patchView->Play();
        break;
    case Command::AbortSynth:
        patchView->Abort();
        break;
    case Command::ShowGraph:
        patchView->ToggleShowGraph();
        break;
    case Command::ListenDuringSynth:
        patchView->ToggleListen();
        break;
    case Command::ShowMemoryUsage:
        break;
    case Command::ZoomIn:
        waveView->SetClickMode(WaveViewPane::ClickMode::ZoomIn);
        break;
    case Command::ZoomOut:
        waveView->SetClickMode(WaveViewPane::ClickMode::ZoomOut);
        break;
    case Command::ZoomFullyOut:
        waveView->FullView();
        break;
    case Command::GraphDots:
        waveView->SetDrawMode(WaveViewPane::DrawMode::Dots);
        break;
    case Command::GraphLines:
        waveView->SetDrawMode(WaveViewPane::DrawMode::Lines);
        break;
    case Command::HelpTopics:
        ShowHelp(kContentsTopic);
        break;
    case Command::Help: {
        // A HelpTopic of 0 from the patch pane, or any other pane being active, gives the page
        // about the window.
        int topic = activePane == Pane::Patch ? patchView->HelpTopic() : 0;
        ShowHelp(topic ? topic : kWindowTopic);
        break;
    }
    case Command::ContextHelp:
        QWhatsThis::enterWhatsThisMode();
        break;
    case Command::About:
        AboutBox(this).exec();
        break;
    case Command::None:
    case Command::RecentFiles:
    case Command::RecentFile:
        break;
    }
    // Runs after every command, since many of them change what is enabled or checked.
    UpdateCommands();
}

bool CMainFrame::OpenFile(const QString& path) { return document->OpenWithPrompt(path); }

HelpWindow* CMainFrame::Help() {
    // The window is made on first request and kept as the frame's child, so it is reused after
    // being closed and is closed along with the frame.
    if (!helpWindow) helpWindow = new HelpWindow(this);
    return helpWindow;
}

void CMainFrame::ShowHelp(int topic) { Help()->ShowTopic(topic); }

void CMainFrame::UpdateTitle() {
    // [*] marks where Qt shows the modified mark that setWindowModified turns on.
    setWindowTitle(QStringLiteral("%1[*] - Zun").arg(document->Name()));
    setWindowModified(document->IsModified());
}

void CMainFrame::PrintPatch(QPrinter* target) { PrintPatchPicture(*patchView, target); }

void CMainFrame::StartSplitMode() {
    // The current sizes are kept so Esc can restore them.
    sizesBeforeSplit = splitter->sizes();
    splitting = true;
    QWidget* handle = splitter->handle(1);
    // The cursor goes to handle 1, the divider between the patch and waveform panes. Keyboard and
    // mouse are grabbed so every key and click reaches this window until the mode ends.
    QCursor::setPos(handle->mapToGlobal(handle->rect().center()));
    grabKeyboard();
    grabMouse(QCursor(Qt::SizeVerCursor));
    statusBar()->showMessage(
        QStringLiteral("Move the divider with Up and Down; Enter or a click keeps it, Esc puts it back"));
}

void CMainFrame::EndSplitMode(bool keep) {
    splitting = false;
    releaseKeyboard();
    releaseMouse();
    if (!keep) splitter->setSizes(sizesBeforeSplit);
    statusBar()->clearMessage();
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
    if (!splitting) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    QList<int> sizes = splitter->sizes();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        int step = event->key() == Qt::Key_Up ? -kSplitStep : kSplitStep;
        // Each move keeps both the patch and waveform panes at least 24 px tall. With sizes 30 and
        // 100, Up clamps the step from -8 to -6, leaving 24 and 106.
        step = std::clamp(step, 24 - sizes[0], sizes[1] - 24);
        sizes[0] += step;
        sizes[1] -= step;
        // Only the first two sizes change, so the log keeps its height.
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
    // Other keys are swallowed while split mode lasts.
    default:
        break;
    }
}

void CMainFrame::mousePressEvent(QMouseEvent* event) {
    // While the mouse is grabbed, a click anywhere arrives here and ends split mode, keeping the
    // new sizes.
    if (splitting)
        EndSplitMode(true);
    else
        QMainWindow::mousePressEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Split mode ends first so the grabs are released before any save prompt appears.
    if (splitting) EndSplitMode(false);
    // A false result keeps the window open and skips everything below.
    if (!document->SaveModified()) {
        event->ignore();
        return;
    }
    // Abort runs, and the geometry and panes are saved, only when the close goes ahead.
    patchView->Abort();
    QSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kSplitterKey, splitter->saveState());
    if (helpWindow) helpWindow->close();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Only drags whose first URL is a local file are accepted.
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    // Only the first dropped URL is opened, after the window is activated.
    activateWindow();
    OpenFile(urls.first().toLocalFile());
}
