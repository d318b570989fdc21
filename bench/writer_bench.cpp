// divaro_writer_bench [--draw-every MS] SOURCE OUTPUT_NAME [SIZE]: one split through the
// piece writer with the real Qt platform and event loop, and a window showing the two bars.
// Each bar is handed a change only when it would draw another pixel; with --draw-every,
// at most one such change per MS milliseconds, and what is left is drawn at the end. Prints the peak resident
// memory of the process (VmHWM) when done.

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SplitJob.h"
#include "core/SplitView.h"
#include "platform/RunError.h"
#include "widgets/QtPlatform.h"

namespace {

// One bar: the numbers are kept here, the widget is told only what it would draw.
class DrawnBar {
public:
    DrawnBar(QProgressBar* widget, std::chrono::milliseconds interval) : widget_(widget), interval_(interval)
    {
    }

    void set(std::int64_t value, std::int64_t maximum)
    {
        value_ = value;
        maximum_ = maximum;
        if (!changed())
            return;
        auto now = std::chrono::steady_clock::now();
        if (interval_.count() > 0 && now - drawnAt_ < interval_)
            return;
        draw(now);
    }
    // Draws what is kept when the widget does not show it yet.
    void flush()
    {
        if (changed())
            draw(std::chrono::steady_clock::now());
    }

private:
    std::int64_t pixels() const
    {
        return maximum_ > 0 ? value_ * widget_->contentsRect().width() / maximum_ : 0;
    }
    bool changed() const { return maximum_ != drawnMax_ || pixels() != drawnPixels_; }
    void draw(std::chrono::steady_clock::time_point now)
    {
        if (maximum_ != drawnMax_)
            widget_->setMaximum(static_cast<int>(maximum_));
        widget_->setValue(static_cast<int>(value_));
        drawnMax_ = maximum_;
        drawnPixels_ = pixels();
        drawnAt_ = now;
    }

    QProgressBar* widget_;
    std::chrono::milliseconds interval_;
    std::int64_t value_ = 0;
    std::int64_t maximum_ = 0;
    std::int64_t drawnMax_ = -1;
    std::int64_t drawnPixels_ = -1;
    std::chrono::steady_clock::time_point drawnAt_{};
};

class BarsView : public divaro::SplitView {
public:
    BarsView(QLabel* status, QProgressBar* current, QProgressBar* overall, std::chrono::milliseconds interval)
        : status_(status), current_(current, interval), overall_(overall, interval)
    {
    }

    void setStatus(const std::string& text) override { status_->setText(QString::fromStdString(text)); }
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override
    {
        (bar == divaro::Bar::Current ? current_ : overall_).set(value, maximum);
    }
    void setBusy(bool busy) override
    {
        if (busy) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
        } else {
            current_.flush();
            overall_.flush();
            QApplication::restoreOverrideCursor();
        }
    }
    bool directToDisk() override { return false; }
    bool dosForm() override { return false; }
    void waitForNextDisk() override {}

private:
    QLabel* status_;
    DrawnBar current_;
    DrawnBar overall_;
};

// The real platform, but a failure is printed and cancelled instead of asking in a window.
class BenchPlatform : public divaro::QtPlatform {
public:
    using QtPlatform::QtPlatform;
    divaro::Answer messageBox(const std::string& text, divaro::Buttons, divaro::Icon) override
    {
        std::cerr << text << "\n";
        return divaro::Answer::Cancel;
    }
};

long PeakResidentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::chrono::milliseconds interval{0};
    if (argc > 2 && std::string(argv[1]) == "--draw-every") {
        interval = std::chrono::milliseconds(std::atoll(argv[2]));
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: divaro_writer_bench [--draw-every MS] SOURCE OUTPUT_NAME [SIZE]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The bars of the done page, at its sizes.
    QWidget window;
    window.resize(473, 313);
    auto* status = new QLabel(&window);
    status->setGeometry(24, 96, 425, 17);
    auto* current = new QProgressBar(&window);
    current->setGeometry(24, 144, 425, 25);
    current->setTextVisible(false);
    auto* overall = new QProgressBar(&window);
    overall->setGeometry(24, 200, 425, 25);
    overall->setTextVisible(false);
    window.show();
    QApplication::processEvents();

    divaro::SplitJob job;
    job.sourcePath = argv[1];
    std::int64_t size = argc > 3 ? std::atoll(argv[3]) : divaro::FloppySize;
    BenchPlatform platform(job.sourcePath);
    try {
        job.sourceSize = platform.fileLength(job.sourcePath);
        divaro::ComputePiecePlan(job, size);
        if (!divaro::SplitPossible(job, size)) {
            std::fprintf(stderr, "no split: fewer than two pieces\n");
            return 2;
        }
        job.outputBase = divaro::MakeOutputBase(argv[2]);
        BarsView view(status, current, overall, interval);
        divaro::SplitFile(platform, view, divaro::SplitRequest::From(job));
    } catch (const divaro::RunError& error) {
        std::fprintf(stderr, "failed: %s\n", divaro::errorText(error).c_str());
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "failed: %s\n", failure.what());
        return 1;
    }
    std::printf("pieces %lld, peak_rss_kib %ld\n", static_cast<long long>(job.pieceCount), PeakResidentKib());
    return 0;
}
