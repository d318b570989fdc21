/*
 * Catches what escapes an event handler, turns it into a RunError through FailureOf() and hands it
 * to onFailure; while that is unset, the exception travels on.
 */
#include "GuardedApplication.h"

#include <exception>
#include <new>

divaro::RunError FailureOf(std::exception_ptr escaped)
{
    try {
        // Rethrown so that the catch clauses can sort it by type.
        std::rethrow_exception(escaped);
    } catch (const divaro::RunError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return divaro::RunError(divaro::err::OutOfMemory);
    } catch (...) {
        return divaro::RunError(divaro::err::Internal);
    }
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const divaro::RunError failure = FailureOf(std::current_exception());
        if (!onFailure)
            throw;
        onFailure(failure);
    }
    return false;
}
