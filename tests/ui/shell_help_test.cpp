// Help: a page per module kind picked by its topic number, F1 over a module
// of the patch, and the pages about the window, expressions and scores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/synth_module.h"
#include "shell_fixture.h"
#include "ui/app/help_pages.h"
#include "ui/app/help_window.h"
#include "ui/patch/czun_view.h"

TEST(ShellHelp, EveryModuleKindHasItsPageByTopicNumber) {
    for (int k = 0; k < kModuleTypeCount; k++) {
        const HelpPage& page = HelpPageFor(CZunView::kKindTopicBase + k);
        EXPECT_EQ(page.topic, CZunView::kKindTopicBase + k);
        EXPECT_EQ(page.title, QString::fromUtf8(ModuleLongName(k)));
        EXPECT_GT(page.html.size(), 200) << ModuleLongName(k);
    }
    // A kind with inputs and settings lists them.
    const HelpPage& osc = HelpPageFor(CZunView::kKindTopicBase + kOsc);
    EXPECT_TRUE(osc.html.contains(QStringLiteral("Inputs")));
    EXPECT_TRUE(osc.html.contains(QStringLiteral("Settings")));
    EXPECT_TRUE(osc.html.contains(QStringLiteral("(<code>fm</code>)")));
}

TEST(ShellHelp, GuidesAndUnknownTopics) {
    EXPECT_TRUE(HelpPageFor(kExpressionsTopic).html.contains(QStringLiteral("cpspch")));
    EXPECT_TRUE(HelpPageFor(kScoresTopic).html.contains(QStringLiteral("tempo")));
    EXPECT_EQ(HelpPageFor(CZunView::kViewTopic).topic, CZunView::kViewTopic);
    EXPECT_EQ(HelpPageFor(424242).topic, kContentsTopic);
}

TEST(ShellHelp, HelpKeyOverAModuleOpensItsKindsPage) {
    ShellFixture f;
    f.frame->show();
    CZunView* view = f.frame->PatchView();
    SynthModule* out = view->Session()->RootPatch()->At(0);
    QPoint over(out->iconRect.left + 10 - view->horizontalScrollBar()->value(),
                out->iconRect.top + 10 - view->verticalScrollBar()->value());
    QMouseEvent move(QEvent::MouseMove, QPointF(over), view->viewport()->mapToGlobal(QPointF(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_EQ(view->HelpTopic(), CZunView::kKindTopicBase + kOut);
    EXPECT_EQ(f.frame->StatusMessage(), QStringLiteral("Output"));

    f.frame->ActivatePane(CMainFrame::Pane::Patch);
    f.frame->Run(Command::Help);
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), CZunView::kKindTopicBase + kOut);
    EXPECT_TRUE(f.frame->Help()->Browser()->toPlainText().startsWith(QStringLiteral("Output")));

    // Away from the patch view F1 gives the page about the window.
    f.frame->ActivatePane(CMainFrame::Pane::Log);
    f.frame->Run(Command::Help);
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), kWindowTopic);
    f.frame->Run(Command::HelpTopics);
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), kContentsTopic);
}

TEST(ShellHelp, LinksBetweenPagesFollowTheirTopics) {
    ShellFixture f;
    f.frame->ShowHelp(kContentsTopic);
    emit f.frame->Help()->Browser()->anchorClicked(QUrl(QStringLiteral("topic:%1").arg(kScoresTopic)));
    EXPECT_EQ(f.frame->Help()->CurrentTopic(), kScoresTopic);
}
