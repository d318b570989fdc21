// Takes the join window through its states with real sets and saves a picture
// of each: <folder>/join-<n>-<state>.png. Run under the platform the screen has
// (scripts/screenshots.sh: xcb under Xvfb where it is installed).

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SplitJob.h"
#include "platform/PosixFiles.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "widgets/QtPlatform.h"
#include "wizard/join/frmJoin.h"

namespace {

// The real platform, with reads slowed so the bars can be caught midway, a
// made-up floppy drive, and message boxes answered with a picture taken.
class ShootingPlatform : public divaro::QtPlatform {
public:
    ShootingPlatform() : QtPlatform("")
    {
        // The members reach slow, diskMount and onMessage through s, so it has to be set before
        // use hands them to the platform.
        files_.s = disks_.s = dialogs_.s = this;
        use(files_, files_);
        use(static_cast<divaro::Disks&>(disks_));
        use(static_cast<divaro::Dialogs&>(dialogs_));
    }
    std::function<void(const std::string&)> onMessage;
    bool slow = false;
    std::string diskMount;

private:
    struct Slow : divaro::PosixFiles {
        ShootingPlatform* s = nullptr;
        void readAt(int handle, std::int64_t position, char* buffer, std::size_t count) override
        {
            // At 25 ms a read, at most 16 reads made one after another fit into the 400 ms before
            // the picture of the running join.
            if (s->slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            PosixFiles::readAt(handle, position, buffer, count);
        }
    } files_;
    struct Floppy : divaro::QtDisks {
        ShootingPlatform* s = nullptr;
        std::vector<divaro::Drive> drives() override { return {drive("/dev/sdb")}; }
        // Whatever path is asked for, the same drive comes back. diskMount is read at each call,
        // so main can change it after the platform is built.
        divaro::Drive drive(const std::string&) override { return {"/dev/sdb", "FLOPPY", s->diskMount, true}; }
        std::string mountDisk(const std::string&) override { return s->diskMount; }
    } disks_;
    struct Answering : divaro::Dialogs {
        ShootingPlatform* s = nullptr;
        divaro::Answer messageBox(const std::string& text, divaro::Buttons buttons, divaro::Icon) override
        {
            if (s->onMessage)
                s->onMessage(text);
            // Nobody sits at the screen, so each box must answer itself. Cancel to a retry keeps a
            // lasting failure from being tried forever.
            return buttons == divaro::Buttons::RetryCancel ? divaro::Answer::Cancel
                   : buttons == divaro::Buttons::YesNo     ? divaro::Answer::Yes
                                                           : divaro::Answer::Ok;
        }
    } dialogs_;
};

// Splits a file of `size` bytes whose name is `name` in folder into pieces of `piece`.
void MakeSet(const std::string& folder, const std::string& name, std::int64_t size, std::int64_t piece)
{
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // The source lies in the same folder as its pieces, so their names follow from its path.
    const std::string path = folder + "/" + name;
    WriteFile(path, bytes);
    divaro::SplitJob job;
    job.sourceSize = size;
    divaro::ComputePiecePlan(job, piece);
    divaro::SplitRequest request;
    request.sourcePath = path;
    request.outputBase = divaro::MakeOutputBase(path);
    request.pieceSize = job.pieceSize;
    request.pieceCount = job.pieceCount;
    request.lastPieceSize = job.lastPieceSize;
    // A platform of its own, with slow left off, so the sets are made at full speed.
    ShootingPlatform platform;
    FakeView view;
    divaro::SplitFile(platform, view, request);
    // Leaves the folder as a user would have it before joining: the pieces without the whole file.
    QFile::remove(QString::fromStdString(path));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    // Folders of steady names, so the pictures show the same paths each time.
    TempFolder scratch;
    QDir work(QDir::tempPath() + "/divaro-screenshots");
    // mkdir fails if the folder is already there, perhaps from a run still going. Then the scratch
    // folder is used, and the existing one is neither written to nor removed.
    const bool own = QDir().mkdir(work.path());
    if (!own)
        work.setPath(QString::fromStdString(scratch.path.string()));
    const std::string folder = work.path().toStdString();
    QDir().mkpath(work.filePath("damaged"));
    QDir().mkpath(work.filePath("FLOPPY"));
    // Makes 21 pieces, 20 full ones and a last of 846720 bytes, enough for the join to last until
    // its picture. The damaged set has three, the last of 84672 bytes.
    MakeSet(folder, "holiday-photos.zip", 30000000, 1457664);
    MakeSet(folder + "/damaged", "holiday-photos.zip", 3000000, 1457664);
    {
        // Opened for reading and writing so the piece is not cut to nothing. Byte 1000 of piece 2
        // was 'X' (1000 * 7 is 88 modulo 256), so '!' changes it while the length stays right. The
        // stream closes with the block, before the join reads the piece.
        std::fstream piece((folder + "/damaged/holiday-photos.002").c_str(), std::ios::in | std::ios::out);
        piece.seekp(1000);
        piece.put('!');
    }
    MakeSet(folder + "/FLOPPY", "letters.doc", 3000000, 1457664);
    // Only the last piece stays beside the checksum file, as on the last disk of a set.
    QFile::remove(work.filePath("FLOPPY/letters.001"));
    QFile::remove(work.filePath("FLOPPY/letters.002"));

    bool ok = true;
    // Points into the block that is running, so each block sets it before its first picture.
    frmJoin* shown = nullptr;
    auto shoot = [&](const char* name) {
        QApplication::processEvents();
        QTest::qWait(50);
        const QString file = out + "/" + name + ".png";
        // The picture is saved even after an earlier one failed, but one failure keeps ok false to
        // the end.
        ok = shown && shown->grab().save(file) && ok;
        std::printf("%s\n", qPrintable(file));
    };

    ShootingPlatform platform;
    {
        frmJoin join(platform);
        shown = &join;
        join.open(folder + "/holiday-photos.001");
        shoot("join-1-set");
        platform.slow = true;
        // Armed before the click, which returns only when the join is over; the timer fires while
        // the join lets events run.
        QTimer::singleShot(400, [&] { shoot("join-2-joining"); });
        QTest::mouseClick(join.findChild<QAbstractButton*>("cmdJoin"), Qt::LeftButton);
        platform.slow = false;
        shoot("join-3-done");
    }
    {
        frmJoin join(platform);
        shown = &join;
        join.open(folder + "/damaged/holiday-photos.sha256");
        QTest::mouseClick(join.findChild<QAbstractButton*>("cmdJoin"), Qt::LeftButton);
        shoot("join-4-damaged");
    }
    {
        // Set before the window is built, so the drive has its mount folder from the first time
        // the window asks.
        platform.diskMount = folder + "/FLOPPY";
        frmJoin join(platform);
        shown = &join;
        join.open(folder + "/FLOPPY/letters.sha256");
        shoot("join-5-disks");
    }
    // Removes the steady folder only if this run made it; the scratch folder is not touched here.
    if (own)
        work.removeRecursively();
    return ok ? 0 : 1;
}
