#pragma once
// What every page of the wizard shares: its place in the window, the focus it
// takes when it comes up, and its say over the Next button.

#include <QWidget>
#include <string>

class Page : public QWidget {
    Q_OBJECT
public:
    // A hidden page, named for the object tree, in the page area of parent.
    Page(const char* name, QWidget* parent);

signals:
    // The page's controls allow Next, or not.
    void nextAllowed(bool allowed);

protected:
    void showEvent(QShowEvent* event) override;
};

// A picked path with blanks at both ends removed, blanks inside kept.
QString TrimBlanks(const std::string& text);
