/*
 * Builds the About dialog: the application icon sits on the left beside a column holding the bold
 * name and version, read from zun::Version(), and a one-line description, with a single OK button
 * below that accepts the dialog.
 */
#include "ui/app/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app/artwork.h"
#include <zun/zun.h>

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Zun"));
    auto* icon = new QLabel;
    icon->setPixmap(ApplicationIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    auto* version = new QLabel(QStringLiteral("Zun Version %1").arg(QLatin1String(zun::Version())));
    QFont bold = version->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    version->setFont(bold);
    auto* what = new QLabel(QStringLiteral("A modular software sound synthesizer."));
    auto* text = new QVBoxLayout;
    text->addWidget(version);
    text->addWidget(what);
    // The stretch pushes both labels to the top, in line with the top-aligned icon.
    text->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon);
    row->addLayout(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(16);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The layout must be complete before this runs. The size comes from the finished size hint, at
    // least 340 wide, and is then fixed so the dialog cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}
