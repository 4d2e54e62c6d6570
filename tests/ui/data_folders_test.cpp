// The window finds its help pages and examples beside its program when it is
// installed (PREFIX/bin/zun, PREFIX/share/zun/...) and in the source tree
// when it runs from a build folder; the pages written in docs/ become help
// pages with their links turned into topics.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui/app/data_folders.h"
#include "ui/app/help_docs.h"
#include "ui/app/help_pages.h"

namespace {

bool Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A prefix is built with bin beside share's help and examples folders, and bin is passed as the
// program's folder, so the lookup must climb from bin to the share folders under the same prefix.
TEST(DataFolders, AnInstalledProgramFindsThemUnderItsPrefix) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/zun/help")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/zun/examples")));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    EXPECT_EQ(FindDataFolder(DataFolder::Help, bin), prefix.filePath(QStringLiteral("share/zun/help")));
    EXPECT_EQ(FindDataFolder(DataFolder::Examples, bin), prefix.filePath(QStringLiteral("share/zun/examples")));
}

// An empty temporary folder has nothing installed beside it, so both lookups must fall back to the
// source tree; ZUN_EXAMPLES is a build-time define naming that tree's examples folder, and both
// sides go through canonicalPath so links and relative parts cannot make equal folders differ.
TEST(DataFolders, AProgramInABuildFolderFindsTheSourceTree) {
    QTemporaryDir elsewhere;  // nothing installed beside it
    ASSERT_TRUE(elsewhere.isValid());
    const QString help = FindDataFolder(DataFolder::Help, elsewhere.path());
    const QString examples = FindDataFolder(DataFolder::Examples, elsewhere.path());
    EXPECT_TRUE(QFile::exists(help + QStringLiteral("/expressions.md"))) << help.toStdString();
    EXPECT_TRUE(QFile::exists(examples + QStringLiteral("/envelope.zun"))) << examples.toStdString();
    EXPECT_EQ(QDir(examples).canonicalPath(), QDir(QStringLiteral(ZUN_EXAMPLES)).canonicalPath());
}

TEST(DataFolders, OpenStartsInTheWorkingFolderOrFromHomeInTheExamples) {
    // The working folder is process-wide, so it is saved first and set back at the end for the
    // tests that follow.
    const QString saved = QDir::currentPath();
    QTemporaryDir working;
    ASSERT_TRUE(working.isValid());
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    EXPECT_EQ(QDir(OpenStartFolder()), QDir(working.path()));
    // From the home folder the start folder is no longer the working folder but the examples
    // folder.
    ASSERT_TRUE(QDir::setCurrent(QDir::homePath()));
    EXPECT_EQ(QDir(OpenStartFolder()), QDir(DataFolderPath(DataFolder::Examples)));
    QDir::setCurrent(saved);
}

TEST(HelpDocs, APageIsTheMarkdownOfItsDocWithLinksAsTopics) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A relative link to expressions.md must come out as a topic link named by kExpressionsTopic,
    // not as a file link.
    ASSERT_TRUE(Write(folder.filePath(QStringLiteral("scores.md")),
                      "# The score format\n\nA `t` statement sets the tempo. See [expressions](expressions.md).\n"));
    const QString html = HelpDocPageIn(folder.path(), QStringLiteral("scores"));
    EXPECT_TRUE(html.contains(QStringLiteral("The score format")));
    EXPECT_TRUE(html.contains(QStringLiteral("sets the tempo")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"topic:%1\"").arg(kExpressionsTopic))) << html.toStdString();
}

TEST(HelpDocs, AMissingPageSaysWhereItWasLookedFor) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The folder is empty, so the page is the not-found text, which must name both the file sought
    // and the folder, HTML-escaped as it appears in the page.
    const QString html = HelpDocPageIn(folder.path(), QStringLiteral("scores"));
    EXPECT_TRUE(html.contains(QStringLiteral("scores.md")));
    EXPECT_TRUE(html.contains(folder.path().toHtmlEscaped()));
    // An empty folder stands for no help folder at all; the text then points at the installed help
    // location.
    EXPECT_TRUE(HelpDocPageIn(QString(), QStringLiteral("scores")).contains(QStringLiteral("share/zun/help")));
}

}  // namespace
