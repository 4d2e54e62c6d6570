/*
 * Turns a Markdown help page from a folder into HTML through QTextDocument, rewriting links
 * between such pages into topic: links. HelpDocPage supplies the help folder the running program
 * finds.
 */
#include "ui/app/help_docs.h"

#include <QFile>
#include <QTextDocument>

#include "ui/app/data_folders.h"
#include "ui/app/help_pages.h"

namespace {
// The pages a doc may link to, by file name, and their help topics.
struct DocLink {
    const char* file;
    int topic;
};
// Only an exact href of one of these file names is rewritten.
const DocLink kDocLinks[] = {{"expressions.md", kExpressionsTopic}, {"scores.md", kScoresTopic}};
}  // namespace

QString HelpDocPageIn(const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".md");
    QFile file(path);
    // An empty folder is tested first, before any open is tried, because the path would then be
    // /NAME.md at the filesystem root; both cases return the same not-found page.
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<h2>Page not found</h2><p>The page <code>%1.md</code> was not found in %2. "
                              "Zun looks for it in <code>share/zun/help</code> beside its program and in "
                              "the <code>docs</code> folder of its source tree.</p>")
            .arg(name.toHtmlEscaped(), folder.isEmpty() ? QStringLiteral("either place") : folder.toHtmlEscaped());
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(file.readAll()));
    QString html = document.toHtml();
    // A plain text replace on the generated HTML: href="scores.md" becomes href="topic:" followed
    // by kScoresTopic.
    for (const DocLink& link : kDocLinks)
        html.replace(QStringLiteral("href=\"%1\"").arg(QLatin1String(link.file)),
                     QStringLiteral("href=\"topic:%1\"").arg(link.topic));
    return html;
}

QString HelpDocPage(const QString& name) { return HelpDocPageIn(DataFolderPath(DataFolder::Help), name); }
