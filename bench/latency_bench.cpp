// divaro_latency_bench [--cancel-after MS] SOURCE OUTPUT_NAME: how fast the window
// answers while it splits, on a real X display (QT_QPA_PLATFORM=xcb).
//
// A second thread with its own X connection moves the real pointer over the window
// every 5 ms through XTest; the program notes when each move is handled on the
// window's thread. A move that was merged into a later one counts until that later
// one is handled, so a frozen window shows as one long wait. With --cancel-after,
// the thread presses Escape (the window's Cancel) after MS milliseconds of splitting
// and the time from the key to the end of the program is noted.
//
// Prints one line: "split_s S moves N worst_ms W p99_ms P worst_at_ms A [cancel_ms C
// key_epoch E]", E being the wall-clock second of the key, to time the process's end from outside.

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchPlatform.h"
#include "core/SplitJob.h"
#include "wizard/frmMain.h"

// Last: Xlib's macros (Status, Bool, None) clash with Qt's and our names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Span = 40;  // moves go to Span x Span distinct points, so each can be told apart

struct Probe {
    std::mutex lock;
    std::vector<Clock::time_point> sent;     // by move number
    std::vector<Clock::time_point> handled;  // by move number; default: not seen
    int originX = 0, originY = 0;
    Clock::time_point splitStart;
    std::atomic<bool> splitting{false};
    std::atomic<bool> stop{false};
    Clock::time_point clicked;
    std::chrono::system_clock::time_point clickedWall;
    std::atomic<bool> hasClicked{false};

    // The move a point belongs to: the latest one sent there.
    int moveAt(int x, int y)
    {
        const int dx = x - originX, dy = y - originY;
        if (dx < 0 || dy < 0 || dx >= Span || dy >= Span)
            return -1;
        const int slot = dy * Span + dx;
        std::lock_guard guard(lock);
        const int count = static_cast<int>(sent.size());
        if (count == 0)
            return -1;
        int n = (count - 1) / (Span * Span) * (Span * Span) + slot;
        if (n >= count)
            n -= Span * Span;
        return n;
    }
};

Probe probe;

class Watcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && qobject_cast<QWindow*>(watched)) {
            const auto now = Clock::now();
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            const int n = probe.moveAt(at.x(), at.y());
            if (n >= 0) {
                std::lock_guard guard(probe.lock);
                if (probe.handled[static_cast<std::size_t>(n)] == Clock::time_point{})
                    probe.handled[static_cast<std::size_t>(n)] = now;
            }
        }
        return false;
    }
};

// Worst and 99th percentile wait of the moves sent while splitting, in ms.
std::string Waits()
{
    std::lock_guard guard(probe.lock);
    std::vector<double> waits;
    double worst = -1, worstAt = 0;  // the longest wait and when, after Finish, its move was sent
    Clock::time_point answered{};
    const auto inf = Clock::time_point::max();
    answered = inf;
    for (std::size_t i = probe.sent.size(); i-- > 0;) {
        if (probe.handled[i] != Clock::time_point{})
            answered = std::min(answered, probe.handled[i]);
        if (answered == inf || probe.sent[i] < probe.splitStart)
            continue;
        waits.push_back(std::chrono::duration<double, std::milli>(answered - probe.sent[i]).count());
        if (waits.back() > worst) {
            worst = waits.back();
            worstAt = std::chrono::duration<double, std::milli>(probe.sent[i] - probe.splitStart).count();
        }
    }
    if (waits.empty())
        return "moves 0";
    std::sort(waits.begin(), waits.end());
    char text[200];
    std::snprintf(text, sizeof text, "moves %zu worst_ms %.1f p99_ms %.1f worst_at_ms %.0f", waits.size(),
                  waits.back(), waits[waits.size() * 99 / 100], worstAt);
    return text;
}

// Cancel's end of the program, timed.
class LatencyPlatform : public BenchPlatform {
public:
    explicit LatencyPlatform(std::string commandLine)
        : BenchPlatform(commandLine), process_(std::move(commandLine))
    {
        use(process_);
    }

private:
    struct Process : divaro::MachineProcess {
        using MachineProcess::MachineProcess;
        [[noreturn]] void endProgram() override;
    } process_;
};

void LatencyPlatform::Process::endProgram()
{
    const auto now = Clock::now();
    probe.stop = true;
    const double split = std::chrono::duration<double>(now - probe.splitStart).count();
    std::printf("split_s %.3f %s", split, Waits().c_str());
    if (probe.hasClicked)
        std::printf(" cancel_ms %.1f key_epoch %.6f",
                    std::chrono::duration<double, std::milli>(now - probe.clicked).count(),
                    std::chrono::duration<double>(probe.clickedWall.time_since_epoch()).count());
    std::printf("\n");
    MachineProcess::endProgram();
}

void Pointer(Display* display, int cancelAfterMs)
{
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    for (int n = 0; !probe.stop; ++n) {
        const int slot = n % (Span * Span);
        {
            std::lock_guard guard(probe.lock);
            probe.sent.push_back(Clock::now());
            probe.handled.emplace_back();
        }
        XTestFakeMotionEvent(display, -1, probe.originX + slot % Span, probe.originY + slot / Span,
                             CurrentTime);
        XFlush(display);
        if (cancelAfterMs > 0 && probe.splitting && !probe.hasClicked &&
            Clock::now() - probe.splitStart > std::chrono::milliseconds(cancelAfterMs)) {
            probe.clicked = Clock::now();
            probe.clickedWall = std::chrono::system_clock::now();
            probe.hasClicked = true;
            XTestFakeKeyEvent(display, escape, True, CurrentTime);
            XTestFakeKeyEvent(display, escape, False, CurrentTime);
            XFlush(display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int cancelAfter = 0;
    if (argc > 2 && std::string(argv[1]) == "--cancel-after") {
        cancelAfter = std::atoi(argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: divaro_latency_bench [--cancel-after MS] SOURCE OUTPUT_NAME\n");
        return 2;
    }
    QApplication app(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    LatencyPlatform platform("");
    divaro::SplitJob job;
    frmMain window(platform, job);
    window.load();
    window.setSourceFile(QString::fromLocal8Bit(argv[1]));
    window.runTo(Step::OutputName);  // the floppy size
    window.setOutputName(QString::fromLocal8Bit(argv[2]));
    window.runTo(Step::Summary);
    if (window.step() != Step::Summary) {
        std::fprintf(stderr, "the wizard did not reach the summary\n");
        return 1;
    }
    for (int i = 0; i < 50 && !window.windowHandle()->isExposed(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const QPoint topLeft = window.mapToGlobal(QPoint(10, 10));
    probe.originX = topLeft.x();
    probe.originY = topLeft.y();
    window.activateWindow();  // a bare X server gives keys only to an active window
    QApplication::processEvents();
    Watcher watcher;
    app.installEventFilter(&watcher);

    std::thread pointer(Pointer, display, cancelAfter);
    QApplication::processEvents();
    probe.splitStart = Clock::now();
    probe.splitting = true;
    window.cmdNext_Click();  // Finish: the split
    const auto done = Clock::now();
    probe.splitting = false;
    probe.stop = true;
    pointer.join();
    std::printf("split_s %.3f %s\n", std::chrono::duration<double>(done - probe.splitStart).count(),
                Waits().c_str());
    return 0;
}
