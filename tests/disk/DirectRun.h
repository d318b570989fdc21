#pragma once
// One split straight to disks through the main window, as a user runs it: the
// drive chosen in the list, the first disk accepted, and a fresh disk handed in
// at every next-disk prompt. What the disk is (a scripted folder, a real tmpfs)
// is up to the test.

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/MainWindow.h"
#include "widgets/DriveList.h"

namespace fs = std::filesystem;

class DirectRun : public MainWindowTest {
protected:
    const fs::path top = scratch.path;  // everything of this test
    fs::path drive;                     // the mount point of the disk drive

    std::vector<std::string> texts;               // every message shown
    std::vector<std::vector<std::string>> taken;  // files of each disk taken out
    // Takes the written disk out of the drive (into `aside`) and puts a fresh one in.
    std::function<void(const fs::path& aside)> swapDisk;
    int cancelAtPrompt = 0;  // the next-disk prompt answered Cancel; 0: none
    std::function<void()> beforeSummary;  // on the recombine page, before Next to the summary

    DirectRun()
    {
        drive = top / "drive";
        fs::create_directories(drive);
        platform.responder = [this](const divaro::MessageRecord& m) { return answer(m); };
    }
    fs::path makeSource(std::int64_t size) const
    {
        const fs::path source = top / "big.iso";
        WriteFile(source, EveryByte(size_t(size)));
        return source;
    }

    fs::path disk(size_t n) const
    {
        return n < taken.size() ? top / ("disk" + std::to_string(n + 1)) : drive;
    }

    // Welcome, the source typed in, the drive chosen, then Next up to the Done page.
    void run(const fs::path& source)
    {
        // Another volume comes first, so the drive must really be chosen.
        platform.driveList = {{"/", "/", "/", false}, {drive.string(), "DISK", drive.string(), true}};
        start();
        click("cmdNext");
        QLineEdit* name = box("txtFTSName");
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QString::fromStdString(source.string()));
        click("cmdNext");

        auto* list = find<divaro::DriveList>("drvDirect");
        ASSERT_NE(list, nullptr);
        click("optDirect");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->driveText().toStdString(), drive.string());

        click("cmdNext");  // the first disk, then on to the recombine page by itself
        ASSERT_EQ(window->step(), Step::Recombine);
        if (beforeSummary)
            beforeSummary();
        click("cmdNext");  // summary
        click("cmdNext");  // Finish
    }

private:
    divaro::Answer answer(const divaro::MessageRecord& m)
    {
        texts.push_back(m.text);
        if (m.text != "Please insert the next disk.")
            return divaro::Answer::Ok;
        taken.push_back(FileNames(drive));
        if (int(taken.size()) == cancelAtPrompt)
            return divaro::Answer::Cancel;
        const fs::path aside = top / ("disk" + std::to_string(taken.size()));
        fs::create_directories(aside);
        swapDisk(aside);
        return divaro::Answer::Ok;
    }
};
