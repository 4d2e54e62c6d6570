// The help pages, one per topic: how the window works, the patch view, the
// expression language, the score format, and a page for every module kind.
#pragma once
#include <QString>
#include <vector>

// Topic numbers of the pages that are not about one module kind. A module
// kind's page is PatchView::kKindTopicBase + its type code; the patch view's
// is PatchView::kViewTopic.
constexpr int kContentsTopic = 1;
constexpr int kWindowTopic = 2;
constexpr int kExpressionsTopic = 3;
constexpr int kScoresTopic = 4;

struct HelpPage {
    int topic;
    QString title;
    QString html;
};

// Every page, contents first.
const std::vector<HelpPage>& HelpPages();
// The page of a topic; the contents for a topic no page has.
const HelpPage& HelpPageFor(int topic);
