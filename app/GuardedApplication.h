#pragma once
// The application object: no exception leaves an event handler or a slot
// unreported; it becomes a run-time failure message, then the program ends.

#include <QApplication>
#include <functional>

#include "platform/RunError.h"

class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Shows the failure and ends the program; set once the platform exists.
    std::function<void(const divaro::RunError&)> onFailure;

    bool notify(QObject* receiver, QEvent* event) override;
};

// The run-time failure an escaping exception stands for: 7 "Out of memory" for
// std::bad_alloc, 51 "Internal error" for anything else.
divaro::RunError FailureOf(std::exception_ptr escaped);
