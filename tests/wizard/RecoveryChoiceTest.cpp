// The recovery choice of the recombine page: kept in the settings, carried into
// the split, and listed on the summary.

#include <QCheckBox>
#include <QSpinBox>

#include <functional>

#include "core/recovery/VolumeRoom.h"

#include "tests/support/MainWindow.h"

using RecoveryChoice = MainWindowTest;
using divaro::Answer;

namespace {

// The setting is the number of disks as text, with "0" for no recovery data.
const char* const Key = "Current Version/RecoveryDisks";

}  // namespace

TEST_F(RecoveryChoice, TheChoiceIsRememberedListedOnTheSummaryAndWritten)
{
    // Three pieces come of this size, which is what the list of files below relies on: two of
    // 1457664 bytes and a last one of 84672.
    const std::string source = makeSource("msie301.zip", 3000000);
    start();
    auto* check = get<QCheckBox>("chkRecovery");
    auto* disks = get<QSpinBox>("spnRecovery");
    EXPECT_FALSE(check->isChecked());  // none unless chosen
    EXPECT_FALSE(disks->isEnabled());

    toPieceSize(source);
    click("cmdNext");
    click("cmdNext");
    ASSERT_EQ(page(), "picRecombining");
    // Ticking the box stores the number at once, without waiting for the page to be left; the spin
    // box stands at 1.
    click("chkRecovery");
    EXPECT_TRUE(disks->isEnabled());
    EXPECT_EQ(platform.settings[Key], "1");
    disks->setValue(2);
    EXPECT_EQ(platform.settings[Key], "2");

    click("cmdNext");
    ASSERT_EQ(page(), "picFinish");
    EXPECT_TRUE(label("lblFinishRecovery")->isVisible());
    // In a volume's name the first number is where its recovery blocks start and the second how
    // many it holds, so two volumes of one block are vol0+1 and vol1+1.
    EXPECT_EQ(label("lblFinishRecovery")->text(),
              "Recovery data: msie301.par2 and msie301.vol0+1.par2 to msie301.vol1+1.par2, on 2 more disks.");
    click("cmdNext");
    ASSERT_EQ(label("lblDone")->text(), "Done!");
    EXPECT_EQ(files(), (QStringList{"msie301.001", "msie301.002", "msie301.003", "msie301.BAT", "msie301.par2",
                                    "msie301.sh", "msie301.sha256", "msie301.vol0+1.par2", "msie301.vol1+1.par2",
                                    "msie301.zip"}));
    EXPECT_TRUE(platform.messages.empty());

    // The next start shows the choice as it was left.
    start();
    // Settings live in the platform, which outlasts the window, so the second start reads the
    // stored "2".
    EXPECT_TRUE(get<QCheckBox>("chkRecovery")->isChecked());
    EXPECT_EQ(get<QSpinBox>("spnRecovery")->value(), 2);
    click("chkRecovery");
    EXPECT_EQ(platform.settings[Key], "0");
}

TEST_F(RecoveryChoice, StoredChoicesAreReadSafely)
{
    // Text that is no number and numbers below zero count as no choice, and the spin box then
    // shows 1. Too large a number is cut to 99 but still counts as a choice.
    const struct {
        const char* stored;
        bool checked;
        int disks;
    } cases[] = {
        {"0", false, 1}, {"3", true, 3}, {"many", false, 1}, {"-4", false, 1}, {"500", true, 99},
    };
    for (const auto& c : cases) {
        platform.settings[Key] = c.stored;
        start();
        EXPECT_EQ(get<QCheckBox>("chkRecovery")->isChecked(), c.checked) << c.stored;
        EXPECT_EQ(get<QSpinBox>("spnRecovery")->value(), c.disks) << c.stored;
        // With "500" stored the box shows 99, yet the setting must stay "500": filling the
        // controls at the start must not trigger the writing that a change by the user does.
        EXPECT_EQ(platform.settings[Key], c.stored) << "reading changes nothing";
    }
}

TEST_F(RecoveryChoice, TheSummaryCountsTheVolumesThePiecesAllow)
{
    // Seven disks asked for with three pieces give three volumes, vol0+1 to vol2+1. A single
    // volume is named without a range, and its line says "disk" instead of "disks".
    const struct {
        const char* stored;
        const char* line;  // nullptr: hidden
    } cases[] = {
        {"0", nullptr},
        {"1", "Recovery data: msie301.par2 and msie301.vol0+1.par2, on 1 more disk."},
        // Never more volumes than pieces.
        {"7", "Recovery data: msie301.par2 and msie301.vol0+1.par2 to msie301.vol2+1.par2, on 3 more disks."},
    };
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

// Directly to disks the pieces leave room for a volume on each disk, and the disks
// are counted again when the choice changes on the recombine page.
TEST_F(RecoveryChoice, DirectlyToDisksThePiecesLeaveRoomAndThePlanCountsTheVolumeDisks)
{
    constexpr std::int64_t Floppy = 1457664;
    platform.settings[Key] = "1";
    const std::string source = makeSource("x.zip", 3000000);
    QDir().mkpath(QString::fromStdString(path("disk")));
    const std::string drive = path("disk");
    platform.driveList = {{drive, "DISK", drive, true}};
    platform.diskCounts[drive] = divaro::ScriptedPlatform::blankDisk(Floppy);
    // Answers Ok to each message, since the loop below walks through the disk prompts several
    // times and a fixed list of answers would have to match their number.
    platform.responder = [](const divaro::MessageRecord&) { return Answer::Ok; };
    start();
    toPieceSize(source);
    click("optDirect");
    click("cmdNext");
    ASSERT_EQ(page(), "picRecombining");
    const std::string base = drive + "/x.";
    // The expected piece size is worked out by the core from the disk's capacity, the source's
    // length and the path prefix of the pieces, so this test holds no figure of its own for it.
    const std::int64_t roomy = divaro::recovery::PieceSizeLeavingRoom(Floppy, 3000000, base);
    ASSERT_GT(roomy, 0);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, "You will need to have 4 disks.");  // 3 pieces, 1 volume
    auto* disks = get<QSpinBox>("spnRecovery");
    EXPECT_TRUE(get<QCheckBox>("chkRecovery")->isEnabled());
    EXPECT_TRUE(disks->isEnabled());

    // The cases build on each other in one window: the second raises the number to 2, the third
    // unticks the box. With 3 pieces the totals are 3 + 1 = 4 disks as already told, then 3 + 2 =
    // 5, then 3.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* told;  // nullptr: nothing new to tell
        std::int64_t pieceSize;
        const char* line;  // nullptr: hidden
    } cases[] = {
        {"as planned on the first disk", [] {}, nullptr, roomy,
         "Recovery data: x.par2 and x.vol0+1.par2, on 1 more disk."},
        {"one more lost disk", [&] { disks->setValue(2); }, "You will need to have 5 disks.", roomy,
         "Recovery data: x.par2 and x.vol0+1.par2 to x.vol1+1.par2, on 2 more disks."},
        {"none", [&] { click("chkRecovery"); }, "You will need to have 3 disks.", Floppy, nullptr},
    };
    for (const auto& c : cases) {
        // Drops what was said on the way here, so that the count below covers only the step from
        // the recombine page to the summary.
        platform.messages.clear();
        c.change();
        click("cmdNext");
        ASSERT_EQ(page(), "picFinish") << c.what;
        EXPECT_EQ(platform.messages.size(), c.told ? 1u : 0u) << c.what;
        if (c.told && !platform.messages.empty()) {
            EXPECT_EQ(platform.messages[0].text, c.told) << c.what;
        }
        EXPECT_EQ(label("lblFinishAllsize")->text().toLongLong(), c.pieceSize) << c.what;
        EXPECT_EQ(label("lblFinishNumbFiles")->text(), "3") << c.what;
        EXPECT_EQ(label("lblFinishRecovery")->isVisible(), c.line != nullptr) << c.what;
        if (c.line) {
            EXPECT_EQ(label("lblFinishRecovery")->text().toStdString(), c.line) << c.what;
        }
        click("cmdBack");  // past the recombine page, to the output name
        ASSERT_EQ(page(), "picFTSScript") << c.what;
        platform.messages.clear();
        click("cmdNext");  // the first disk again, then the recombine page
        ASSERT_EQ(page(), "picRecombining") << c.what;
    }
}

TEST_F(RecoveryChoice, DirectlyToDisksTooSmallForTheRecoveryDataIsRefusedWithItsReason)
{
    platform.settings[Key] = "1";
    const std::string source = makeSource("x.zip", 3000);
    QDir().mkpath(QString::fromStdString(path("disk")));
    const std::string drive = path("disk");
    platform.driveList = {{drive, "DISK", drive, true}};
    platform.diskCounts[drive] = divaro::ScriptedPlatform::blankDisk(400);
    platform.answers = {Answer::Ok, Answer::Cancel};  // the blank disk is in; no other disk
    start();
    toPieceSize(source);
    click("optDirect");
    click("cmdNext");
    // The prompt for the disk comes first and the refusal second; the count is asserted because
    // the lines below read the second by index.
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, "A disk of 400 bytes has no room for a piece and its recovery data.");
    EXPECT_EQ(platform.messages[1].buttons, divaro::Buttons::RetryCancel);
    EXPECT_EQ(page(), "picFTSOptions");  // back at the choice of the drive
}
