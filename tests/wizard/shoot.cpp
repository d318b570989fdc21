// Walks the wizard through every page with a real 3000000-byte file under the
// offscreen platform and saves a picture of each: <folder>/<n>-<page>.png.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSettings>
#include <QSignalBlocker>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/SplitJob.h"
#include "tests/support/Scratch.h"
#include "widgets/QtPlatform.h"
#include "wizard/frmMain.h"

namespace {

// The real platform, taking one picture while the pieces are being written.
class ShootingPlatform : public divaro::QtPlatform {
public:
    explicit ShootingPlatform(std::string commandLine) : QtPlatform(std::move(commandLine))
    {
        use(files_, files_);
        use(disks_);
        use(folders_);
        use(events_);
    }
    std::function<void()> midway;

private:
    // Pieces one at a time, none copied ahead of its turn, so the bars midway are the
    // same in every run.
    struct : divaro::PosixFiles {
        bool createUnnamed(int, const std::string&) override { return false; }
    } files_;
    // A made-up floppy drive rather than the mounts of the machine taking the pictures.
    struct : divaro::QtDisks {
        std::vector<divaro::Drive> drives() override { return {{"/dev/sdb", "FLOPPY", "/media/ana/FLOPPY", true}}; }
    } disks_;
    // With a blank floppy in it.
    struct : divaro::PosixFolders {
        divaro::DiskCounts queryDisk(const std::string& root) override
        {
            if (root.starts_with("/media/ana/FLOPPY"))
                return {1, 512, 2847, 2847};
            return PosixFolders::queryDisk(root);
        }
    } folders_;
    // The picture is taken where the writer lets events run, on this thread.
    struct Events : divaro::MachineEvents {
        explicit Events(ShootingPlatform& shooting) : MachineEvents(false), s(shooting) {}
        void doEvents() override
        {
            MachineEvents::doEvents();
            // A copy: the hook may clear itself while it runs.
            if (auto midway = s.midway)
                midway();
        }
        ShootingPlatform& s;
    } events_{*this};
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    // Each run works in a folder of its own, so a run killed midway or one beside
    // it changes nothing here; the pictures show the steady name below instead.
    TempFolder scratch;
    const QDir work(QString::fromStdString(scratch.path.string()));
    const QString shown = QStringLiteral("/tmp/divaro-screenshots");
    QDir().mkdir(work.filePath("settings"));
    const std::string source = (work.path() + "/holiday-photos.zip").toStdString();
    {
        std::string bytes(3000000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        std::ofstream(source, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    // Settings of their own: the choices made here stay out of the user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work.filePath("settings"));
    ShootingPlatform platform("");
    divaro::SplitJob job;
    frmMain window(platform, job);
    window.load();

    bool ok = true;
    // Every text naming the work folder shows the steady name while the picture
    // is taken, with the page's handlers kept out of it.
    auto shoot = [&](const char* name) {
        QApplication::processEvents();
        struct Edit {
            QLineEdit* edit;
            QString text;
            int cursor;
        };
        std::vector<Edit> edits;
        for (QLineEdit* edit : window.findChildren<QLineEdit*>())
            if (edit->text().contains(work.path())) {
                const QSignalBlocker quiet(edit);
                edits.push_back({edit, edit->text(), edit->cursorPosition()});
                edit->setText(QString(edit->text()).replace(work.path(), shown));
                edit->setCursorPosition(std::max(0, edits.back().cursor - int(work.path().size() - shown.size())));
            }
        std::vector<std::pair<QLabel*, QString>> labels;
        for (QLabel* label : window.findChildren<QLabel*>())
            if (label->text().contains(work.path())) {
                labels.emplace_back(label, label->text());
                label->setText(QString(label->text()).replace(work.path(), shown));
            }
        const QString file = out + "/" + name + ".png";
        ok = window.grab().save(file) && ok;
        for (const Edit& e : edits) {
            const QSignalBlocker quiet(e.edit);
            e.edit->setText(e.text);
            e.edit->setCursorPosition(e.cursor);
        }
        for (auto& [label, text] : labels)
            label->setText(text);
        std::printf("%s\n", qPrintable(file));
    };
    auto next = [&] { QTest::mouseClick(window.findChild<QAbstractButton*>("cmdNext"), Qt::LeftButton); };

    shoot("1-welcome");
    next();
    QTest::keyClicks(window.findChild<QLineEdit*>("txtFTSName"), QString::fromStdString(source));
    shoot("2-file-name");
    next();
    shoot("3-piece-size");
    next();
    shoot("4-output-name");
    next();
    QTest::mouseClick(window.findChild<QAbstractButton*>("chkRecovery"), Qt::LeftButton);
    shoot("5-recombine");
    next();
    shoot("6-summary");
    // Midway through piece 2, pause for longer than a frame so the bars catch up
    // with the writer, and take the picture at the next event pump.
    bool taken = false, paused = false;
    platform.midway = [&] {
        if (paused) {
            taken = true;
            platform.midway = nullptr;
            shoot("7-progress");
        } else if (QFileInfo(work.filePath("holiday-photos.002")).size() > 700000) {
            paused = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    };
    next();
    shoot("8-done");
    return ok && taken ? 0 : 1;
}
