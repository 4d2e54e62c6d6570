// The "About Zun" box: the icon, the name and version, and OK.
#pragma once
#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};
