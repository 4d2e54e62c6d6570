// The main window: menus, toolbar and status bar over the three panes (the
// patch, the waveform, the log), and the command table's routing. A command
// of the patch view is offered only while the patch view is the active pane.
#pragma once
#include <QMainWindow>
#include <QPrinter>
#include <map>
#include <memory>

#include "ui/app/command_table.h"
#include "ui/app/recent_files.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class CZunDoc;
class CZunLog;
class CZunView;
class DocumentPrompts;
class HelpWindow;
class LockIndicators;
class WaveViewPane;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    enum class Pane { Patch, Wave, Log };
    static constexpr const char* kIdleText = "For Help, press F1";

    // `prompts` answers the document's questions; none: dialogs ask the user.
    explicit CMainFrame(DocumentPrompts* prompts = nullptr);
    ~CMainFrame() override;

    CZunView* PatchView() const { return patchView; }
    WaveViewPane* WaveView() const { return waveView; }
    CZunLog* LogView() const { return logView; }
    CZunDoc* Document() const { return document; }
    QToolBar* ToolBar() const { return toolBar; }
    QSplitter* Splitter() const { return splitter; }
    HelpWindow* Help();
    QAction* Action(Command id) const;
    QString StatusMessage() const;
    const RecentFiles& Recent() const { return recent; }

    Pane ActivePane() const { return activePane; }
    void ActivatePane(Pane pane);
    // Runs a command as its menu item or button would.
    void Run(Command id);
    // Enables, disables and checks every command by the current state.
    void UpdateCommands();
    // Opens a file as the user would (asking to save changes first).
    bool OpenFile(const QString& path);
    // Export Sound: the kinds offered, as file-dialog filters ("FLAC,
    // 24-bit (*.flac)"), and the export itself of the current sound to
    // `path` as the filter says ("" or why not). A name without one of the
    // filter's extensions gets the first.
    static QStringList ExportSoundFilters();
    std::string ExportSoundAs(QString path, const QString& filter);
    void ShowHelp(int topic);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreatePanes();
    void RebuildRecentMenu();
    void UpdateTitle();
    void FocusChanged(QWidget* now);
    void CyclePane(int step);
    void StartSplitMode();
    void EndSplitMode(bool keep);
    void PrintPatch(QPrinter* printer);
    void ExportSound();
    void UpdateLocks();
    QWidget* PaneWidget(Pane pane) const;

    std::unique_ptr<DocumentPrompts> ownPrompts;
    CZunView* patchView = nullptr;
    WaveViewPane* waveView = nullptr;
    CZunLog* logView = nullptr;
    CZunDoc* document = nullptr;
    QSplitter* splitter = nullptr;
    QToolBar* toolBar = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* recentAnchor = nullptr;
    QList<QAction*> recentActions;
    QLabel* messageLabel = nullptr;
    QLabel* lockLabels[3] = {};
    std::unique_ptr<LockIndicators> locks;
    std::map<Command, QAction*> commandActions;
    HelpWindow* helpWindow = nullptr;
    RecentFiles recent;
    std::unique_ptr<QPrinter> printer;
    Pane activePane = Pane::Patch;
    bool splitting = false;
    QList<int> sizesBeforeSplit;
};
