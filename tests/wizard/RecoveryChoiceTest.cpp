// The recovery choice of the recombine page: kept in the settings, carried into
// the split, and listed on the summary.

#include <QCheckBox>
#include <QSpinBox>

#include "tests/support/MainWindow.h"

using RecoveryChoice = MainWindowTest;
using divaro::Answer;

namespace {

// The tests read and write this setting directly. It holds one number as text: "0" for no recovery
// data, otherwise the number of extra disks.
const char* const Key = "Current Version/RecoveryDisks";

}  // namespace

TEST_F(RecoveryChoice, TheChoiceIsRememberedListedOnTheSummaryAndWritten)
{
    const std::string source = makeSource("msie301.zip", 3000000);
    start();
    auto* check = get<QCheckBox>("chkRecovery");
    auto* disks = get<QSpinBox>("spnRecovery");
    EXPECT_FALSE(check->isChecked());  // none unless chosen
    EXPECT_FALSE(disks->isEnabled());

    toPieceSize(source);
    // Two steps lead from the piece size over the output name to the recombine page.
    click("cmdNext");
    click("cmdNext");
    ASSERT_EQ(page(), "picRecombining");
    click("chkRecovery");
    EXPECT_TRUE(disks->isEnabled());
    // The setting is written at the click, not at Finish, and takes the number already in the spin
    // box, which is 1.
    EXPECT_EQ(platform.settings[Key], "1");
    disks->setValue(2);
    EXPECT_EQ(platform.settings[Key], "2");

    click("cmdNext");
    ASSERT_EQ(page(), "picFinish");
    EXPECT_TRUE(label("lblFinishRecovery")->isVisible());
    // Two disks give two volumes, numbered from 0, besides the small msie301.par2. The names
    // follow the PAR2 habit of first block plus number of blocks, so vol1+1 is one block starting
    // at block 1.
    EXPECT_EQ(label("lblFinishRecovery")->text(),
              "Recovery data: msie301.par2 and msie301.vol0+1.par2 to msie301.vol1+1.par2, on 2 more disks.");
    click("cmdNext");
    ASSERT_EQ(label("lblDone")->text(), "Done!");
    // The whole folder is compared, source included, so a missing recovery volume and a leftover
    // working file would both fail here.
    EXPECT_EQ(files(), (QStringList{"msie301.001", "msie301.002", "msie301.003", "msie301.BAT", "msie301.par2",
                                    "msie301.sh", "msie301.sha256", "msie301.vol0+1.par2", "msie301.vol1+1.par2",
                                    "msie301.zip"}));
    EXPECT_TRUE(platform.messages.empty());

    // The next start shows the choice as it was left.
    start();
    // The settings belong to the scripted platform, which outlives the window, so the second start
    // reads what the first one stored.
    EXPECT_TRUE(get<QCheckBox>("chkRecovery")->isChecked());
    EXPECT_EQ(get<QSpinBox>("spnRecovery")->value(), 2);
    click("chkRecovery");
    // Clearing the box stores "0" in place of the 2, so the number of disks is not kept in the
    // setting.
    EXPECT_EQ(platform.settings[Key], "0");
}

TEST_F(RecoveryChoice, StoredChoicesAreReadSafely)
{
    // Text that is no number and negative numbers both count as no choice, with the spin box at 1.
    // Too large a number is still a choice but is cut to the limit: "500" gives 99.
    const struct {
        const char* stored;
        bool checked;
        int disks;
    } cases[] = {
        {"0", false, 1}, {"3", true, 3}, {"many", false, 1}, {"-4", false, 1}, {"500", true, 99},
    };
    for (const auto& c : cases) {
        // The setting must be in place before start(), because the window reads it while coming
        // up.
        platform.settings[Key] = c.stored;
        start();
        EXPECT_EQ(get<QCheckBox>("chkRecovery")->isChecked(), c.checked) << c.stored;
        EXPECT_EQ(get<QSpinBox>("spnRecovery")->value(), c.disks) << c.stored;
        // Filling the controls must not trigger a save; otherwise "500" would come back as "99"
        // merely from opening the program.
        EXPECT_EQ(platform.settings[Key], c.stored) << "reading changes nothing";
    }
}

TEST_F(RecoveryChoice, TheSummaryCountsTheVolumesThePiecesAllow)
{
    const struct {
        const char* stored;
        const char* line;  // nullptr: hidden
    } cases[] = {
        {"0", nullptr},
        {"1", "Recovery data: msie301.par2 and msie301.vol0+1.par2, on 1 more disk."},
        // Never more volumes than pieces.
        {"7", "Recovery data: msie301.par2 and msie301.vol0+1.par2 to msie301.vol2+1.par2, on 3 more disks."},
    };
    // At the floppy size this source makes three pieces, which is the limit for the volumes: a
    // stored 7 yields vol0 to vol2, and the text says 3 disks, not 7. A single volume has no "to"
    // part and reads "disk".
    const std::string source = makeSource("msie301.zip", 3000000);
    for (const auto& c : cases) {
        platform.settings[Key] = c.stored;
        start();
        toSummary(source);
        ASSERT_EQ(page(), "picFinish") << c.stored;
        EXPECT_EQ(label("lblFinishRecovery")->isVisible(), c.line != nullptr) << c.stored;
        if (c.line) {
            EXPECT_EQ(label("lblFinishRecovery")->text().toStdString(), c.line);
        }
    }
}

TEST_F(RecoveryChoice, DirectlyToDisksNoRecoveryDataIsOffered)
{
    constexpr std::int64_t Floppy = 1457664;
    // Recovery is switched on beforehand, so the test shows that the direct choice overrides a
    // stored wish instead of merely finding none.
    platform.settings[Key] = "1";
    const std::string source = makeSource("x.zip", 3000000);
    // An ordinary folder plays the drive, and it has to exist before the wizard writes or looks
    // there.
    QDir().mkpath(QString::fromStdString(path("disk")));
    const std::string drive = path("disk");
    platform.driveList = {{drive, "DISK", drive, true}};
    platform.diskCounts[drive] = divaro::ScriptedPlatform::blankDisk(Floppy);
    platform.answers = {Answer::Ok, Answer::Ok};  // the blank disk is in; so many disks
    start();
    toPieceSize(source);
    click("optDirect");
    click("cmdNext");
    ASSERT_EQ(page(), "picRecombining");
    // Both controls are greyed, the number too, although the stored choice would otherwise enable
    // it.
    EXPECT_FALSE(get<QCheckBox>("chkRecovery")->isEnabled());
    EXPECT_FALSE(get<QSpinBox>("spnRecovery")->isEnabled());
    click("cmdNext");
    ASSERT_EQ(page(), "picFinish");
    EXPECT_FALSE(label("lblFinishRecovery")->isVisible());
    EXPECT_EQ(platform.settings[Key], "1");  // kept for the next split to a folder
}
