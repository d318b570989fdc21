#pragma once
// What every page of the wizard shares: its place in the window, the focus it
// takes when it comes up, its say over the Next button, and the hooks through
// which the step machine runs the page's part of its step.

#include <QWidget>
#include <string>

#include "wizard/Step.h"

namespace divaro {
struct SplitJob;
}

class Page : public QWidget {
    Q_OBJECT
public:
    // A hidden page, named for the object tree, in the page area of parent.
    Page(const char* name, QWidget* parent);

    // Reached by Next, before the page shows: fills it from the job. A failure
    // throws; in a step whose failures are reported, the wizard then steps back.
    virtual Turn enter(divaro::SplitJob& job);
    // Reached by Next, once the page shows: the work the page starts itself.
    virtual Turn entered(divaro::SplitJob& job);
    // Reached by Back, or sent here by a later step: brings the page up to date.
    virtual void enterBack(divaro::SplitJob& job);
    // Left by Next: false, or a failure thrown, keeps the page.
    virtual bool leave(divaro::SplitJob& job);
    // Left by Back.
    virtual void leaveBack(divaro::SplitJob& job);

signals:
    // The page's controls allow Next, or not.
    void nextAllowed(bool allowed);

protected:
    void showEvent(QShowEvent* event) override;
};

// A picked path with blanks at both ends removed, blanks inside kept.
QString TrimBlanks(const std::string& text);
