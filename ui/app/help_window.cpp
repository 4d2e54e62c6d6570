#include "ui/app/help_window.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>

#include "ui/app/artwork.h"
#include "ui/app/help_pages.h"

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Zun Help"));
    setWindowIcon(ApplicationIcon());
    topics = new QListWidget;
    for (const HelpPage& page : HelpPages()) topics->addItem(page.title);
    topics->setMinimumWidth(190);
    browser = new QTextBrowser;
    browser->setOpenLinks(false);
    browser->document()->setDocumentMargin(12);
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == QLatin1String("topic")) ShowTopic(url.path().toInt());
    });
    connect(topics, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) Show(row);
    });
    auto* split = new QSplitter;
    split->addWidget(topics);
    split->addWidget(browser);
    split->setStretchFactor(1, 1);
    split->setSizes({210, 560});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    resize(800, 560);
}

void HelpWindow::Show(int index) {
    const HelpPage& page = HelpPages()[size_t(index)];
    currentTopic = page.topic;
    browser->setHtml(page.html);
    setWindowTitle(QStringLiteral("Zun Help - %1").arg(page.title));
}

void HelpWindow::ShowTopic(int topic) {
    const std::vector<HelpPage>& pages = HelpPages();
    int index = 0;
    for (size_t i = 0; i < pages.size(); i++)
        if (pages[i].topic == topic) index = int(i);
    if (topics->currentRow() == index)
        Show(index);
    else
        topics->setCurrentRow(index);
    show();
    raise();
    activateWindow();
}
