// Help: a page per module kind picked by its topic number, F1 over a module
// of the patch, and the pages about the window, expressions and scores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QSet>
#include <QTextBrowser>

#include "api/document_impl.h"
#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/synth_module.h"
#include "shell_fixture.h"
#include "ui/app/help_pages.h"
#include "ui/app/help_window.h"
#include "ui/patch/patch_view.h"

// For each kind k, topic kKindTopicBase + k has to give back a page with that same topic, the
// kind's long name as its title, and more than 200 characters of HTML.
TEST(ShellHelp, EveryModuleKindHasItsPageByTopicNumber) {
    for (int k = 0; k < kModuleTypeCount; k++) {
        const HelpPage& page = HelpPageFor(PatchView::kKindTopicBase + k);
        EXPECT_EQ(page.topic, PatchView::kKindTopicBase + k);
        EXPECT_EQ(page.title, QString::fromUtf8(ModuleLongName(k)));
        EXPECT_GT(page.html.size(), 200) << ModuleLongName(k);
    }
    // A kind with inputs and settings lists them.
    const HelpPage& osc = HelpPageFor(PatchView::kKindTopicBase + kOsc);
    EXPECT_TRUE(osc.html.contains(QStringLiteral("Inputs")));
    EXPECT_TRUE(osc.html.contains(QStringLiteral("Settings")));
    // An input's short name appears in parentheses as code beside its description.
    EXPECT_TRUE(osc.html.contains(QStringLiteral("(<code>fm</code>)")));
}

TEST(ShellHelp, GuidesAndUnknownTopics) {
    EXPECT_TRUE(HelpPageFor(kExpressionsTopic).html.contains(QStringLiteral("cpspch")));
    EXPECT_TRUE(HelpPageFor(kScoresTopic).html.contains(QStringLiteral("tempo")));
    EXPECT_EQ(HelpPageFor(PatchView::kViewTopic).topic, PatchView::kViewTopic);
    // A topic number that no page has falls back to the contents page.
    EXPECT_EQ(HelpPageFor(424242).topic, kContentsTopic);
}

TEST(ShellHelp, HelpKeyOverAModuleOpensItsKindsPage) {
    ShellFixture f;
    f.frame->show();
    PatchView* view = f.frame->View();
    SynthModule* out = zun::SessionOf(*view->Session()).RootPatch()->At(0);
    // Ten pixels inside the first module's icon, moved from patch coordinates to viewport
    // coordinates by subtracting the scroll bars' offsets.
    QPoint over(out->iconRect.left + 10 - view->horizontalScrollBar()->value(),
                out->iconRect.top + 10 - view->verticalScrollBar()->value());
    QMouseEvent move(QEvent::MouseMove, QPointF(over), view->viewport()->mapToGlobal(QPointF(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // A plain move with no buttons is enough to set the hovered topic and the status message. In a
    // new document the first module is the output.
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_EQ(view->HelpTopic(), PatchView::kKindTopicBase + kOut);
    EXPECT_EQ(f.frame->StatusMessage(), QStringLiteral("Output"));

    // F1 depends on the active pane: with the patch pane active it opens the hovered module's
    // page, and with the log pane active it opens the window page.
    f.frame->ActivatePane(MainWindow::Pane::Patch);
    f.frame->Action(Command::Help)->trigger();
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), PatchView::kKindTopicBase + kOut);
    EXPECT_TRUE(f.frame->Help()->Browser()->toPlainText().startsWith(QStringLiteral("Output")));

    // Away from the patch view F1 gives the page about the window.
    f.frame->ActivatePane(MainWindow::Pane::Log);
    f.frame->Action(Command::Help)->trigger();
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), kWindowTopic);
    // Help Topics always opens the contents page, whatever pane is active.
    f.frame->Action(Command::HelpTopics)->trigger();
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), kContentsTopic);
}

TEST(ShellHelp, LinksBetweenPagesFollowTheirTopics) {
    ShellFixture f;
    f.frame->ShowHelp(kContentsTopic);
    // Emitting the signal directly stands in for a click on a link; a "topic:N" URL has to open
    // page N.
    emit f.frame->Help()->Browser()->anchorClicked(QUrl(QStringLiteral("topic:%1").arg(kScoresTopic)));
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), kScoresTopic);
}

// The patch page says how to edit a patch, with a picture of the gestures.
TEST(ShellHelp, ThePatchPageShowsTheGesturesWithAPicture) {
    const QString html = HelpPageFor(PatchView::kViewTopic).html;
    for (const char* words : {"palette", "arrow on a module's right edge", "Re-route", "right-click a link",
                              "Ctrl+wheel", "Tab and Shift+Tab"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(words), Qt::CaseInsensitive)) << words;
    ShellFixture f;
    f.frame->ShowHelp(PatchView::kViewTopic);
    // The browser has to resolve the image from its own "zun:" resource name, not from a file.
    const QVariant picture =
        f.frame->Help()->Browser()->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("zun:patch-gestures.png")));
    const QImage image = picture.value<QImage>();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 560);
    // Not a blank: the patch and the marks are drawn in it.
    QSet<QRgb> colours;
    // Every fourth pixel in both directions is sampled. More than 20 distinct colours rules out a
    // blank or single-colour picture.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}
