// divaro_wizard_bench SOURCE OUTPUT_NAME [SIZE]: one split through the main window,
// shown, as Finish runs it: the real platform (the split on its worker thread), the
// window's own bars and event loop. Pieces of SIZE bytes (default the floppy size).
// Prints the seconds from Finish to Done.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "BenchPlatform.h"
#include "core/SplitJob.h"
#include "wizard/frmMain.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: divaro_wizard_bench SOURCE OUTPUT_NAME [SIZE]\n");
        return 2;
    }
    QApplication app(argc, argv);
    BenchPlatform platform("");
    divaro::SplitJob job;
    frmMain window(platform, job);
    window.load();

    window.setSourceFile(QString::fromLocal8Bit(argv[1]));
    window.runTo(Step::PieceSize);
    if (argc == 4)
        window.chooseSize(std::atoll(argv[3]));
    window.runTo(Step::OutputName);
    window.setOutputName(QString::fromLocal8Bit(argv[2]));
    window.runTo(Step::Summary);
    if (window.step() != Step::Summary) {
        std::fprintf(stderr, "the wizard did not reach the summary\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    window.cmdNext_Click();  // Finish: the split
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f s for %lld pieces\n", took.count(), static_cast<long long>(job.pieceCount));
    return 0;
}
