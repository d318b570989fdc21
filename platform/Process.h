#pragma once
// The running program as its front-end sets it up (command line, how failures
// are worded, how it ends), and the event loop it runs.

#include <string>

namespace divaro {

class Process {
public:
    virtual ~Process() = default;
    // The arguments joined by single blanks.
    virtual std::string commandLine() = 0;
    // Whether failures are reported with the path they concern (a terminal does).
    virtual bool reportsPaths() = 0;
    // Closes every handle as it stands and ends the program at once. Front-ends
    // only: core returns or throws instead.
    [[noreturn]] virtual void endProgram() = 0;
};

class Events {
public:
    virtual ~Events() = default;
    // Lets every pending window event run (the real loop: when at least 1 ms has
    // passed since the last time, which is after any step that took longer).
    virtual void doEvents() = 0;
    // Whether a long file job (the split) runs on a worker thread while this thread
    // keeps running window events; its questions are still asked on this thread.
    virtual bool fileWorkOnWorker() const = 0;
};

}  // namespace divaro
