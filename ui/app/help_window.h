// The help window: the list of topics beside the page of the chosen one.
#pragma once
#include <QWidget>
#include <vector>

class QListWidget;
class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Shows the page of the topic (the contents for an unknown topic) and
    // brings the window up.
    void ShowTopic(int topic);
    int CurrentTopic() const { return currentTopic; }
    QTextBrowser* Browser() const { return browser; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Show(int index);
    QListWidget* topics;
    QTextBrowser* browser;
    // The page shown by each row of the list; -1 for a heading.
    std::vector<int> pageOfRow;
    int currentTopic = 0;
};
