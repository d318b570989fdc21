// divaro_join_window_bench FILE TARGET: one join through the join window, shown,
// as its Join button runs it: the real platform (the join on its worker thread),
// the window's own bars and event loop. Prints the seconds from Join to Done.

#include <QApplication>
#include <QLabel>
#include <chrono>
#include <cstdio>

#include "BenchPlatform.h"
#include "wizard/join/frmJoin.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: divaro_join_window_bench FILE TARGET\n");
        return 2;
    }
    QApplication app(argc, argv);
    BenchPlatform platform("");
    frmJoin window(platform);
    window.open(argv[1]);
    window.setTarget(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    window.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (window.findChild<QLabel*>("lblDone")->text() != "Done!") {
        std::fprintf(stderr, "the join did not end with Done!\n");
        return 1;
    }
    std::printf("%.3f s\n", took.count());
    return 0;
}
