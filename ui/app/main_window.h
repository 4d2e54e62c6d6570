// The main window: menus, toolbar and status bar over the three panes (the
// patch, the waveform, the log). Each command of the command table is a
// QAction with its own handler and its own rules for when it is enabled and
// checked; a command of the patch view is offered only while the patch view
// is the active pane. The document holds the session; the window wires its
// panes to it.
#pragma once
#include <QMainWindow>
#include <QPrinter>
#include <functional>
#include <map>
#include <memory>

#include "ui/app/command_table.h"
#include "ui/app/recent_files.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class PatchDocument;
class LogPane;
class PatchView;
class DocumentPrompts;
class HelpWindow;
class LevelMeter;
class LockIndicators;
class WaveViewPane;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class Pane { Patch, Wave, Log };
    static constexpr const char* kIdleText = "For Help, press F1";

    // `prompts` answers the document's questions; none: dialogs ask the user.
    explicit MainWindow(DocumentPrompts* prompts = nullptr);
    ~MainWindow() override;

    PatchView* View() const { return patchView; }
    WaveViewPane* WaveView() const { return waveView; }
    LogPane* Log() const { return logView; }
    PatchDocument* Document() const { return document; }
    QToolBar* ToolBar() const { return toolBar; }
    QSplitter* Splitter() const { return splitter; }
    LevelMeter* Meter() const { return meter; }
    HelpWindow* Help();
    QAction* Action(Command id) const;
    QString StatusMessage() const;
    const RecentFiles& Recent() const { return recent; }
    // Options: Show Graph, the run's progress drawn in the waveform.
    bool ShowsGraph() const { return showGraph; }

    Pane ActivePane() const { return activePane; }
    void ActivatePane(Pane pane);
    // Enables, disables and checks every action by its own rules.
    void UpdateActions();
    // Opens a file as the user would (asking to save changes first).
    bool OpenFile(const QString& path);
    // Export Sound: the kinds offered, as file-dialog filters ("FLAC,
    // 24-bit (*.flac)"), and the export itself of the current sound (or of
    // samples [first, end) of it) to `path` as the filter says ("" or why
    // not). A name without one of the filter's extensions gets the first.
    // The log and the status bar say what was written where.
    static QStringList ExportSoundFilters();
    std::string ExportSoundAs(QString path, const QString& filter, int32_t first = 0, int32_t end = -1);
    void ShowHelp(int topic);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Rules {
        std::function<bool()> enabled;
        std::function<bool()> checked;
    };
    void CreateActions();
    // Gives a command its handler and its rules (none: always enabled, never
    // checked).
    void Bind(Command id, std::function<void()> handler, std::function<bool()> enabled = {},
              std::function<bool()> checked = {});
    void BindCommands();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreatePanes();
    void ConnectDocument();
    void RebuildRecentMenu();
    void UpdateTitle();
    void FocusChanged(QWidget* now);
    void CyclePane(int step);
    void StartSplitMode();
    void EndSplitMode(bool keep);
    QPrinter* Printer();
    void PrintPatch(QPrinter* printer);
    // Export Sound..., or Export Selection... with `selection`.
    void ExportSound(bool selection);
    // Options > Memory Limit...: asks for the most memory one run may take.
    void AskMemoryLimit();
    void UpdateLocks();
    QWidget* PaneWidget(Pane pane) const;

    std::unique_ptr<DocumentPrompts> ownPrompts;
    PatchDocument* document = nullptr;
    PatchView* patchView = nullptr;
    WaveViewPane* waveView = nullptr;
    LogPane* logView = nullptr;
    QSplitter* splitter = nullptr;
    QToolBar* toolBar = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* recentAnchor = nullptr;
    QList<QAction*> recentActions;
    QLabel* liveLabel = nullptr;
    QLabel* messageLabel = nullptr;
    LevelMeter* meter = nullptr;
    QLabel* lockLabels[3] = {};
    std::unique_ptr<LockIndicators> locks;
    std::map<Command, QAction*> commandActions;
    std::map<Command, Rules> rules;
    HelpWindow* helpWindow = nullptr;
    RecentFiles recent;
    std::unique_ptr<QPrinter> printer;
    Pane activePane = Pane::Patch;
    bool showGraph = true;
    bool splitting = false;
    QList<int> sizesBeforeSplit;
};
