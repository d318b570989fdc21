// The main window's own events: the file pickers and centring.

#include <QScreen>

#include "tests/support/MainWindow.h"
#include "widgets/CenterForm.h"

using WizardTest = MainWindowTest;

TEST_F(WizardTest, PickersFillTheirBoxTrimmedAndCancelChangesNothing)
{
    // A row is one visit to a picker. An empty optional in chosen stands for a cancelled dialog.
    struct Case {
        const char* what;
        bool save;
        std::optional<std::string> chosen;
        QString shown;  // the box afterwards; it held "before" and Next was enabled
    };
    const Case cases[] = {
        {"open, blanks inside kept", false, std::string("  /home/ana/my file.zip "), "/home/ana/my file.zip"},
        {"open cancelled", false, std::nullopt, "before"},
        {"save, blanks inside kept", true, std::string(" /tmp/out name "), "/tmp/out name"},
        {"save cancelled", true, std::nullopt, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new window, so text left by the row before cannot make a cancelled
        // picker look right.
        start();
        const char* boxName = c.save ? "txtFTSScript" : "txtFTSName";
        click("cmdNext");
        // The output name box lies two pages beyond the file name page, and getting there takes a
        // source that exists and splits into several pieces.
        if (c.save) {
            typeInto("txtFTSName", QString::fromStdString(makeSource("s", 3000000)));
            click("cmdNext");
            click("cmdNext");
        }
        // A known text goes in first, so that a cancelled picker can be seen to leave it alone.
        typeInto(boxName, "before");
        (c.save ? platform.savePickerAnswers : platform.openPickerAnswers).push_back(c.chosen);
        // The answer has to be queued before this click, because the picker is opened and answered
        // within it.
        click(c.save ? "cmdFTSScriptbrowse" : "cmdFTSBrowse");
        EXPECT_EQ(box(boxName)->text(), c.shown);
        // The job must hold the same path as the box, since both have to follow the picker, or
        // both stay at "before".
        EXPECT_EQ(c.save ? job.outputName : job.sourcePath, c.shown.toStdString());
        EXPECT_TRUE(button("cmdNext")->isEnabled());
    }
}

TEST(CenterForm, CentresOverTheOwnerWindowOrTheScreen)
{
    // A QWidget cannot be created without an application object, and a plain TEST has no fixture
    // to provide one, so this comes before the first widget.
    TestApp();
    QWidget owner;
    owner.setGeometry(100, 50, 400, 300);
    struct Case {
        const char* what;
        QSize size;
        QWidget* owner;
        QPoint expected;  // top left
    };
    QWidget page(&owner);  // not a window: nothing moves
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The offset is half the difference in size. For 200 by 100 over 400 by 300 that is
    // (400-200)/2 = 100 and (300-100)/2 = 100; for 600 by 500 it is -100 both ways, so the form
    // sticks out evenly.
    const Case cases[] = {
        {"smaller than its owner", {200, 100}, &owner, owner.frameGeometry().topLeft() + QPoint(100, 100)},
        {"larger overhangs both sides",
         {600, 500},
         &owner,
         owner.frameGeometry().topLeft() + QPoint(-100, -100)},
        {"no owner: the screen",
         {200, 100},
         nullptr,
         screen.topLeft() + QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2)},
        {"owner that is no window", {200, 100}, &page, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget form;
        // The form starts at an odd position, so the row where nothing may move can be told from
        // one that was centred.
        form.setGeometry(QRect({7, 9}, c.size));
        CenterForm(&form, c.owner);
        EXPECT_EQ(form.frameGeometry().topLeft(), c.expected);
    }
}
