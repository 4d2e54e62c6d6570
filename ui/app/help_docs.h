// The help pages written once in docs/ (the expression language, the score
// format) and shown by the window as they are: each is read from the help
// folder and turned from Markdown into the page's HTML.
#pragma once
#include <QString>

// The page docs/NAME.md (installed as share/zun/help/NAME.md) as HTML, its
// links to the other such pages turned into help topics. A page that cannot
// be read says where it was looked for.
QString HelpDocPage(const QString& name);
// The same from a given help folder.
QString HelpDocPageIn(const QString& folder, const QString& name);
