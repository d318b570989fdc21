// A check by hand, on a real screen (Xvfb with QT_QPA_PLATFORM=xcb), as root:
// one split straight to three real disks through the real window and the real
// message boxes, the disk swapped at each prompt while the window runs.
//
//   disk_swap_check tmpfs|loop OUTDIR
//
// tmpfs: each disk a fresh 1 MiB tmpfs on one folder. loop: each disk an ext4
// image that reads as blank, put into one loop device and mounted at a folder
// named after the disk, as an automounter does. Pictures of the screen and of
// the drive boxes go to OUTDIR; the exit status tells whether the pieces, one a
// disk with the batch file and the other join files on the last, join to the source.

#include <sys/mount.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BlankDisks.h"
#include "core/OutputNaming.h"
#include "core/SplitJob.h"
#include "launch/frmDnDST.h"
#include "widgets/DriveList.h"
#include "widgets/QtPlatform.h"
#include "wizard/frmMain.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The disks of one drive.
struct Drive {
    bool loop = false;
    fs::path top;
    fs::path mountPoint;  // of the disk in now
    std::string device;   // loop: "/dev/loopN"
    int inserted = 0;
    std::vector<fs::path> taken;  // copies of the disks taken out

    bool insert()
    {
        ++inserted;
        if (!loop) {
            mountPoint = top / "drive";
            fs::create_directories(mountPoint);
            return ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") == 0;
        }
        const std::string img = (top / ("disk" + std::to_string(inserted) + ".img")).string();
        if (!FormatBlankDisk(img))
            return false;
        if (device.empty()) {
            std::ofstream(top / "drive.img", std::ios::binary) << std::string(1 << 20, '\0');
            device = Output("losetup -f --show " + (top / "drive.img").string());
        }
        if (device.rfind("/dev/loop", 0) != 0 ||
            !Shell("dd if=" + img + " of=" + device + " bs=64k conv=fsync"))
            return false;
        mountPoint = "/media/divaro-check/DISK" + std::to_string(inserted);
        fs::create_directories(mountPoint);
        if (::mount(device.c_str(), mountPoint.c_str(), "ext4", 0, "") != 0)
            return false;
        ClearMountedDisk(mountPoint, device);
        return true;
    }
    void eject()
    {
        const fs::path aside = top / ("taken" + std::to_string(taken.size() + 1));
        fs::create_directories(aside);
        for (const auto& entry : fs::directory_iterator(mountPoint))
            fs::copy_file(entry.path(), aside / entry.path().filename());
        taken.push_back(aside);
        ::umount(mountPoint.c_str());
        if (loop)
            fs::remove(mountPoint);
    }
    void finish()
    {
        ::umount(mountPoint.c_str());
        if (loop) {
            fs::remove(mountPoint);
            fs::remove("/media/divaro-check");
            Shell("losetup -d " + device);
        }
    }
};

void Click(QWidget* w, const char* name)
{
    QTest::mouseClick(w->findChild<QAbstractButton*>(name), Qt::LeftButton);
}

// Opens the list and clicks the item of the drive, as a user picks it.
bool Pick(divaro::DriveList* list, const QString& id)
{
    list->showPopup();
    QAbstractItemView* view = list->view();
    const int row = list->findData(id);
    if (row < 0)
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
    QTest::qWaitFor([&] { return !view->isVisible(); });
    return list->driveText() == id;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || ::geteuid() != 0) {
        std::fprintf(stderr, "usage (as root): %s tmpfs|loop OUTDIR\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    const bool loop = std::string(argv[1]) == "loop";
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    auto picture = [&](QWidget* w, const QString& name) {
        QApplication::processEvents();
        QTest::qWait(100);
        const QString file = out + "/" + name + ".png";
        w->grab().save(file);
        QGuiApplication::primaryScreen()->grabWindow(0).save(out + "/" + name + "-screen.png");
        std::printf("picture %s\n", qPrintable(file));
    };

    char pattern[] = "/tmp/divaro-swap-XXXXXX";
    Drive drive;
    drive.loop = loop;
    drive.top = ::mkdtemp(pattern);
    const fs::path source = drive.top / "big.iso";
    {
        std::string bytes(2500000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 251);
        std::ofstream(source, std::ios::binary) << bytes;
    }
    if (!drive.insert()) {
        std::fprintf(stderr, "cannot put in the first disk\n");
        return 2;
    }
    const QString id = QString::fromStdString(loop ? drive.device : drive.mountPoint.string());

    divaro::QtPlatform platform("");
    divaro::SplitJob job;

    // The launch dialog's drive box, 97 pixels wide.
    {
        frmDnDST dialog(platform, job);
        dialog.show();
        QTest::qWaitForWindowExposed(&dialog);
        QTest::mouseClick(dialog.findChild<QRadioButton*>("optDirect"), Qt::LeftButton);
        auto* box = dialog.findChild<divaro::DriveList*>("drvDnDST");
        Pick(box, id);
        std::printf("launch box %dpx shows \"%s\", tip %s\n", box->width(), qPrintable(box->shownText()),
                    qPrintable(box->toolTip()));
        picture(&dialog, QString::fromLatin1(argv[1]) + "-launch-dialog");
        dialog.hide();
    }

    frmMain window(platform, job);
    window.load();
    window.show();
    QTest::qWaitForWindowExposed(&window);
    std::vector<std::string> texts;
    std::vector<std::string> shownWhileOut;
    auto* list = window.findChild<divaro::DriveList*>("drvDirect");
    // Answers each message box once it is up, as a user would.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool() || !box->isVisible())
            return;
        box->setProperty("answered", true);
        texts.push_back(box->text().toStdString());
        std::printf("message: %s\n", qPrintable(box->text()));
        if (box->text() == "Please insert the next disk.") {
            drive.eject();
            QTest::qWait(300);  // the window runs with the disk out
            shownWhileOut.push_back(list->shownText().toStdString());
            if (!drive.insert())
                std::fprintf(stderr, "cannot put in disk %d\n", drive.inserted);
            QTest::qWait(300);
            if (drive.inserted == 3)
                picture(&window, QString::fromLatin1(argv[1]) + "-last-disk");
        }
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(50);

    Click(&window, "cmdNext");
    QTest::keyClicks(window.findChild<QLineEdit*>("txtFTSName"), QString::fromStdString(source.string()));
    Click(&window, "cmdNext");
    Click(&window, "optDirect");
    if (!Pick(list, id)) {
        std::fprintf(stderr, "the drive is not listed\n");
        return 2;
    }
    std::printf("piece-size box %dpx shows \"%s\", tip %s\n", list->width(), qPrintable(list->shownText()),
                qPrintable(list->toolTip()));
    picture(&window, QString::fromLatin1(argv[1]) + "-piece-size");
    Click(&window, "cmdNext");  // first disk
    Click(&window, "cmdNext");  // summary
    Click(&window, "cmdNext");  // Finish: the split, on the worker
    QTest::qWaitFor([&] { return window.findChild<QAbstractButton*>("cmdNext")->text() == "Restart"; },
                    60000);
    picture(&window, QString::fromLatin1(argv[1]) + "-done");
    answer.stop();

    bool ok = drive.taken.size() == 2;
    std::string joined;
    for (int n = 1; n <= 3 && ok; ++n) {
        const fs::path disk = n <= 2 ? drive.taken[n - 1] : drive.mountPoint;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(disk))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string line;
        for (const auto& name : names)
            line += " " + name;
        std::printf("disk %d (%s):%s\n", n, disk.c_str(), line.c_str());
        char piece[16];
        std::snprintf(piece, sizeof piece, "big.%03d", n);
        std::vector<std::string> expected{piece};
        if (n == 3) {
            for (const std::string& join : divaro::JoinFileNames("big."))
                expected.push_back(join);
            std::sort(expected.begin(), expected.end());
        }
        ok = ok && names == expected;
        joined += Read(disk / piece);
    }
    for (const std::string& s : shownWhileOut)
        std::printf("while out the box showed \"%s\"\n", s.c_str());
    ok = ok && joined == Read(source);
    std::printf("%s\n", ok ? "joined pieces equal the source" : "FAILED");
    drive.finish();
    fs::remove_all(drive.top);
    return ok ? 0 : 1;
}
