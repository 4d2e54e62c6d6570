/*
 * Builds the help window: a list of page titles beside a browser, in a splitter that gives any
 * extra width to the browser. The list rows map to page indexes through pageOfRow, which gets a
 * disabled heading row before the module kinds' pages. A row change shows a page by its index,
 * while ShowTopic and topic: links look a topic up through the same map and then select its row.
 * The browser draws the patch picture itself, on first request.
 */
#include "ui/app/help_window.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QKeyEvent>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>

#include "ui/app/artwork.h"
#include "ui/app/help_pages.h"
#include "ui/app/help_picture.h"
#include "ui/patch/patch_view.h"

namespace {
// The pages' pictures ("zun:NAME") are drawn by the program, not read from
// files.
class HelpBrowser : public QTextBrowser {
public:
    // Answers zun:patch-gestures.png by drawing it; every other resource is left to the base
    // browser.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("zun") &&
            name.path() == QLatin1String("patch-gestures.png")) {
            // The picture is drawn once and cached, at no less than twice its logical size so it
            // stays sharp; a pixel ratio of 3 gives scale 3.
            if (gestures.isNull()) gestures = PatchGesturesPicture(std::max(2.0, devicePixelRatioF()));
            return gestures;
        }
        return QTextBrowser::loadResource(type, name);
    }

private:
    QImage gestures;
};
}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Zun Help"));
    setWindowIcon(ApplicationIcon());
    topics = new QListWidget;
    topics->setSpacing(1);
    const std::vector<HelpPage>& pages = HelpPages();
    for (size_t i = 0; i < pages.size(); i++) {
        // The module kinds' pages come after a heading of their own.
        if (i > 0 && pages[i].topic >= PatchView::kKindTopicBase && pages[i - 1].topic < PatchView::kKindTopicBase) {
            auto* heading = new QListWidgetItem(QStringLiteral("Module kinds"));
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            // With no flags the heading can't be selected, and its pageOfRow entry of -1 keeps it
            // from showing a page.
            heading->setFlags(Qt::NoItemFlags);
            topics->addItem(heading);
            pageOfRow.push_back(-1);
        }
        topics->addItem(pages[i].title);
        pageOfRow.push_back(int(i));
    }
    topics->setMinimumWidth(250);
    browser = new HelpBrowser;
    // The browser follows no links itself. The handler below turns topic:N links into ShowTopic(N)
    // and ignores every other scheme.
    browser->setOpenLinks(false);
    browser->document()->setDocumentMargin(12);
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == QLatin1String("topic")) ShowTopic(url.path().toInt());
    });
    connect(topics, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means nothing is selected, and heading rows map to -1; neither shows a page.
        if (row >= 0 && pageOfRow[size_t(row)] >= 0) Show(pageOfRow[size_t(row)]);
    });
    auto* split = new QSplitter;
    split->addWidget(topics);
    split->addWidget(browser);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 580});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    resize(860, 600);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // Esc puts the help away, as it does a dialog.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::Show(int index) {
    // index is a position in HelpPages(), not a topic number, so callers take it from pageOfRow.
    const HelpPage& page = HelpPages()[size_t(index)];
    currentTopic = page.topic;
    browser->setHtml(page.html);
    setWindowTitle(QStringLiteral("Zun Help - %1").arg(page.title));
}

void HelpWindow::ShowTopic(int topic) {
    const std::vector<HelpPage>& pages = HelpPages();
    // Row 0 holds the first page, the contents, so an unknown topic lands there. If several rows
    // match, the last one wins.
    int row = 0;
    for (size_t r = 0; r < pageOfRow.size(); r++)
        if (pageOfRow[r] >= 0 && pages[size_t(pageOfRow[r])].topic == topic) row = int(r);
    // Setting the row that is already current emits no currentRowChanged, so in that case the page
    // is shown directly.
    if (topics->currentRow() == row)
        Show(pageOfRow[size_t(row)]);
    else
        topics->setCurrentRow(row);
    // Brings the window forward even when it was hidden or behind the main window.
    show();
    raise();
    activateWindow();
}
