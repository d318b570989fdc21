// The wizard's road from the welcome page to "Done!" and back, as a user walks it.

#include "tests/support/MainWindow.h"

using WizardTest = MainWindowTest;

using divaro::Answer;
using divaro::Icon;
using divaro::ProgramEnded;

namespace {

// A source of 3000000 bytes makes two pieces of this size, 2915328 bytes together, and a third of
// 84672. The piece count of 3 and the last size expected below come from that sum.
constexpr std::int64_t Floppy = 1457664;

}  // namespace

TEST_F(WizardTest, SplitsThreeMillionBytesFromWelcomeToClose)
{
    const std::string source = makeSource("msie301.zip", 3000000);
    start();
    EXPECT_EQ(page(), "picWelcome");
    EXPECT_FALSE(button("cmdBack")->isVisible());

    click("cmdNext");
    EXPECT_EQ(page(), "picFTSName");
    EXPECT_TRUE(button("cmdBack")->isVisible());
    EXPECT_FALSE(button("cmdNext")->isEnabled());
    // Typed key by key, so the page's handling of changed text runs as it does for a user: Next
    // comes on and job.sourcePath follows before the page is left.
    QTest::keyClicks(box("txtFTSName"), QString::fromStdString(source));
    EXPECT_TRUE(button("cmdNext")->isEnabled());
    EXPECT_EQ(job.sourcePath, source);
    QTest::keyClick(box("txtFTSName"), Qt::Key_Return);  // Enter is Next

    EXPECT_EQ(page(), "picFTSOptions");
    EXPECT_EQ(box("lblFilename")->text().toStdString(), source);
    EXPECT_EQ(label("lblFilesize")->text(), "3000000");
    EXPECT_EQ(box("txtExact")->text(), "1457664");
    EXPECT_EQ(label("lblNumber")->text(), "3");
    EXPECT_EQ(label("lblLastsize")->text(), "84672");
    click("cmdNext");

    EXPECT_EQ(page(), "picFTSScript");
    EXPECT_EQ(box("txtFTSScript")->text().toStdString(), source);  // the proposal
    click("cmdNext");

    EXPECT_EQ(page(), "picRecombining");
    EXPECT_TRUE(option("optWin95")->isChecked());
    // The name msie301 has seven characters and leaves the DOS form on offer; a later test shows a
    // ten-character name taking it away.
    EXPECT_TRUE(option("optDOS")->isEnabled());
    click("cmdNext");

    EXPECT_EQ(page(), "picFinish");
    EXPECT_EQ(button("cmdNext")->text(), "&Finish");
    EXPECT_EQ(box("lblFinishFTS")->text().toStdString(), source);
    EXPECT_EQ(label("lblFinishNumbFiles")->text(), "3");
    EXPECT_EQ(label("lblFinishNum_1")->text(), "2");
    EXPECT_EQ(label("lblFinishAllsize")->text(), "1457664");
    EXPECT_TRUE(label("lblFinishLastSize")->isVisible());
    EXPECT_EQ(label("lblFinishLastSize")->text(), "84672");
    // XXX holds the place of the piece number; the files written are msie301.001 to msie301.003.
    EXPECT_EQ(box("lblFinishName")->text().toStdString(), path("msie301.XXX"));
    EXPECT_EQ(files(), QStringList{"msie301.zip"});  // the probe left nothing

    click("cmdNext");
    EXPECT_EQ(page(), "picDONE");
    EXPECT_EQ(label("lblDone")->text(), "Done!");
    EXPECT_TRUE(label("lblDisplay_13")->isVisible());
    EXPECT_EQ(label("lblStatus")->text(), "");
    for (const char* bar : {"prgCurrent", "prgOverall"})
        EXPECT_EQ(get<QProgressBar>(bar)->value(), get<QProgressBar>(bar)->maximum()) << bar;
    EXPECT_EQ(get<QProgressBar>("prgOverall")->maximum(), 186);
    EXPECT_TRUE(button("cmdBack")->isVisible());
    EXPECT_FALSE(button("cmdBack")->isEnabled());
    EXPECT_EQ(button("cmdNext")->text(), "Restart");
    EXPECT_EQ(button("cmdCancel")->text(), "Close");
    EXPECT_TRUE(platform.messages.empty());

    const std::string original = ReadFile(source);
    EXPECT_EQ(ReadFile(path("msie301.001")) + ReadFile(path("msie301.002")) + ReadFile(path("msie301.003")),
              original);
    // Joining the pieces proves their content and order but not where the cuts fall, so the sizes
    // are checked as well.
    EXPECT_EQ(ReadFile(path("msie301.001")).size(), size_t(Floppy));
    EXPECT_EQ(ReadFile(path("msie301.003")).size(), 84672u);
    EXPECT_EQ(ReadFile(path("msie301.BAT")).size(), 191u);

    click("cmdNext");  // Restart
    EXPECT_EQ(page(), "picWelcome");
    EXPECT_EQ(button("cmdCancel")->text(), "Cancel");
    // The scripted platform ends the program by throwing ProgramEnded, so the test process lives
    // on and can look at the state left behind.
    EXPECT_THROW(click("cmdCancel"), ProgramEnded);
    EXPECT_TRUE(platform.ended);
}

TEST_F(WizardTest, EnterAloneWalksToDoneWhereverThePagesPutTheFocus)
{
    const std::string source = makeSource("msie301.zip", 3000000);
    int aboutShown = 0;
    start();
    // Counts instead of opening the box, so an Enter that lands on the About button shows up in
    // aboutShown and does not stop the walk.
    window->aboutBox = [&] { ++aboutShown; };
    window->activateWindow();
    // QApplication::focusWidget() is null while no widget of the application has the focus, so the
    // window must be active before the first Enter is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Enter goes to whatever has the focus, as the keyboard sends it.
    const auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };

    enter();
    ASSERT_EQ(page(), "picFTSName");
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(source));
    EXPECT_EQ(job.sourcePath, source);
    // The last Enter, on picFinish, runs the split itself, so picDONE is reached with the pieces
    // written. ASSERT stops at the first wrong page, since further keys would go to the wrong
    // controls.
    for (const char* next : {"picFTSOptions", "picFTSScript", "picRecombining", "picFinish", "picDONE"}) {
        enter();
        ASSERT_EQ(page(), next);
    }
    EXPECT_EQ(label("lblDone")->text(), "Done!");
    EXPECT_EQ(aboutShown, 0);
    EXPECT_EQ(ReadFile(path("msie301.BAT")).size(), 191u);
    enter();  // Restart
    EXPECT_EQ(page(), "picWelcome");
}

TEST_F(WizardTest, PathNotFoundSendsTheUserBackToThePageToFix)
{
    struct Case {
        const char* what;
        bool badSource;
        const char* landsOn;
    };
    // The bad source is refused on leaving the name page. The bad output folder gets past the page
    // where it is typed and is found on the way from picRecombining to the summary, so the user
    // lands there.
    for (const Case c : {Case{"missing source folder", true, "picFTSName"},
                         Case{"missing output folder", false, "picRecombining"}}) {
        SCOPED_TRACE(c.what);
        useFolder(c.what);
        platform.messages.clear();
        platform.answers = {Answer::Ok};
        const std::string source = c.badSource ? path("gone/x.zip") : makeSource("x.zip", 3000000);
        // Taken after makeSource, so it holds the good source when there is one. The comparison at
        // the end then shows that the refused step left no file behind.
        const QStringList before = files();
        start();
        toPieceSize(source);
        if (!c.badSource) {
            click("cmdNext");
            typeInto("txtFTSScript", QString::fromStdString(path("gone/out")));
            click("cmdNext");
            click("cmdNext");
        }
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, "Error 76: Path not found\rPlease choose a different file.");
        EXPECT_EQ(platform.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(page(), c.landsOn);
        EXPECT_TRUE(button("cmdBack")->isVisible());
        EXPECT_TRUE(button("cmdNext")->isEnabled());
        EXPECT_EQ(button("cmdNext")->text(), "&Next >");
        EXPECT_FALSE(platform.ended);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(WizardTest, FailureAfterALaunchWithAFileEndsTheProgram)
{
    platform.commandLineText = path("gone/x.zip");
    platform.answers = {Answer::Ok};
    start();  // the launch branch is not wired here: the test drives the steps
    box("txtFTSName")->setText(QString::fromStdString(platform.commandLineText));
    // The first call leaves the welcome page, the second meets the missing folder. The same error
    // 76 that sends the user back to a page in the test above ends the program here, where
    // commandLineText names a file.
    window->cmdNext_Click();
    EXPECT_THROW(window->cmdNext_Click(), ProgramEnded);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Error 76: Path not found\rThis file cannot be split.");
}

TEST_F(WizardTest, LongOutputNameDeniesTheDosFormUntilShortenedAgain)
{
    const std::string source = makeSource("x.zip", 3000000);
    start();
    toPieceSize(source);
    click("cmdNext");
    click("cmdNext");
    // DOS is chosen first so that there is a choice to lose: the ten characters of longername
    // disable it and move the choice to optWin95. Shortening the name to five characters enables
    // DOS again but does not bring the choice back.
    click("optDOS");
    ASSERT_TRUE(option("optDOS")->isChecked());

    click("cmdBack");
    typeInto("txtFTSScript", QString::fromStdString(path("longername.zip")));
    click("cmdNext");
    EXPECT_FALSE(option("optDOS")->isEnabled());
    EXPECT_TRUE(option("optWin95")->isChecked());

    click("cmdBack");
    typeInto("txtFTSScript", QString::fromStdString(path("short")));
    click("cmdNext");
    EXPECT_TRUE(option("optDOS")->isEnabled());
    EXPECT_FALSE(option("optDOS")->isChecked());
    EXPECT_TRUE(option("optWin95")->isChecked());
}

TEST_F(WizardTest, TypedOutputNameSurvivesBackFromRecombineButNotFromPieceSize)
{
    const std::string source = makeSource("x.zip", 3000000);
    const std::string mine = path("mine");
    start();
    toPieceSize(source);
    click("cmdNext");
    typeInto("txtFTSScript", QString::fromStdString(mine));
    click("cmdNext");

    button("cmdBack")->setFocus();
    QTest::keyClick(button("cmdBack"), Qt::Key_Return);  // Enter clicks the focused button
    EXPECT_EQ(page(), "picFTSScript");
    EXPECT_EQ(box("txtFTSScript")->text().toStdString(), mine);
    EXPECT_EQ(job.outputName, mine);

    // Going one page further back is what loses the typed name: entering the output page from the
    // piece size page proposes the source name afresh, in the box and in the job.
    click("cmdBack");
    EXPECT_EQ(page(), "picFTSOptions");
    click("cmdNext");
    EXPECT_EQ(box("txtFTSScript")->text().toStdString(), source);
    EXPECT_EQ(job.outputName, source);
}

TEST_F(WizardTest, RestartEmptiesTheNamesAndKeepsEverythingElse)
{
    const std::string source = makeSource("x.zip", 3000000);
    start();
    toPieceSize(source);
    // Differs from the proposed 1457664, so the checks after the restart can tell a kept size from
    // a default one.
    typeInto("txtExact", "1000000");
    click("cmdNext");
    typeInto("txtFTSScript", QString::fromStdString(path("out")));
    click("cmdNext");
    click("optDOS");
    click("cmdNext");
    click("cmdNext");
    ASSERT_EQ(label("lblDone")->text(), "Done!");

    click("cmdNext");
    EXPECT_EQ(page(), "picWelcome");
    EXPECT_EQ(window->step(), Step(0));
    EXPECT_EQ(box("txtFTSName")->text(), "");
    EXPECT_EQ(box("txtFTSScript")->text(), "");
    EXPECT_EQ(job.sourcePath, "");
    EXPECT_EQ(job.outputName, "");
    EXPECT_FALSE(button("cmdBack")->isVisible());
    EXPECT_TRUE(button("cmdNext")->isEnabled());
    EXPECT_EQ(button("cmdNext")->text(), "&Next >");
    EXPECT_EQ(button("cmdCancel")->text(), "Cancel");
    // Kept for the next pass.
    EXPECT_TRUE(option("optExact")->isChecked());
    EXPECT_EQ(box("txtExact")->text(), "1000000");
    EXPECT_TRUE(option("optDOS")->isChecked());
    EXPECT_EQ(job.pieceSize, 1000000);
    EXPECT_EQ(get<QProgressBar>("prgOverall")->value(), get<QProgressBar>("prgOverall")->maximum());

    click("cmdNext");
    EXPECT_FALSE(button("cmdNext")->isEnabled());
    typeInto("txtFTSName", QString::fromStdString(source));
    click("cmdNext");
    EXPECT_EQ(box("txtExact")->text(), "1457664");  // the floppy size again, choice unchanged
    EXPECT_TRUE(option("optExact")->isChecked());
}

TEST_F(WizardTest, CancelDuringTheSplitEndsAtOnceAndKeepsThePiecesSoFar)
{
    const std::string source = makeSource("x.zip", 3000000);
    start();
    toSummary(source);
    bool aboutChecked = false;
    // Runs while the writer lets events through. It waits for x.002, so piece 1 is complete and
    // piece 2 under way; the first call after that tries the About box, the next one cancels.
    platform.onEvents = [&] {
        if (!QFileInfo::exists(QString::fromStdString(path("x.002"))))
            return;
        if (!aboutChecked) {  // About during the split leaves Back and Next disabled
            aboutChecked = true;
            window->aboutOpened();
            EXPECT_FALSE(button("cmdCancel")->isEnabled());
            window->aboutClosed();
            EXPECT_FALSE(button("cmdNext")->isEnabled());
            EXPECT_FALSE(button("cmdBack")->isEnabled());
            EXPECT_TRUE(button("cmdCancel")->isEnabled());
            // Calling the handlers directly bypasses the disabled buttons, so this checks that the
            // handlers themselves refuse while the split runs.
            window->cmdNext_Click();  // no step starts while the writer runs
            window->cmdBack_Click();
            EXPECT_EQ(window->step(), Step(6));
            return;
        }
        QTest::mouseClick(button("cmdCancel"), Qt::LeftButton);
        // Reached only if the click returns. ProgramEnded has to pass from the click on Cancel
        // through the writer and out of the click on Finish, where EXPECT_THROW waits for it.
        ADD_FAILURE() << "Cancel did not end the program";
    };
    EXPECT_THROW(click("cmdNext"), ProgramEnded);
    EXPECT_TRUE(platform.ended);
    EXPECT_EQ(ReadFile(path("x.001")).size(), size_t(Floppy));
    EXPECT_LT(ReadFile(path("x.002")).size(), size_t(Floppy));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("x.BAT"))));
}

TEST_F(WizardTest, EscapeEndsTheProgramFromEveryPage)
{
    // Pages by the number of Next clicks, and the control that has the keyboard there.
    const std::pair<int, const char*> pages[] = {{0, "cmdNext"},      {1, "txtFTSName"}, {2, "txtExact"},
                                                 {3, "txtFTSScript"}, {4, "optWin95"},   {5, "cmdNext"},
                                                 {6, "cmdNext"}};
    for (const auto& [nexts, focus] : pages) {
        SCOPED_TRACE(nexts);
        platform.ended = false;
        useFolder(QString::number(nexts));
        const std::string source = makeSource("x.zip", 3000000);
        start();
        for (int i = 0; i < nexts; ++i) {
            // At i == 1 the wizard stands on the name page, where Next needs a name. With nexts at
            // 1 the loop has already ended, so Escape is tried there with the box still empty.
            if (i == 1)
                typeInto("txtFTSName", QString::fromStdString(source));
            click("cmdNext");
        }
        EXPECT_EQ(window->step(), Step(nexts));
        // The key goes to the control that has the keyboard rather than to the window, so Escape
        // must work from inside a text box or an option as well.
        EXPECT_THROW(QTest::keyClick(get<QWidget>(focus), Qt::Key_Escape), ProgramEnded);
        EXPECT_TRUE(platform.ended);
    }
    platform.ended = false;
    // The window of the last round is still open after the caught exception, and closing it must
    // end the program just as Escape does.
    EXPECT_THROW(window->close(), ProgramEnded);  // the close box
}

TEST_F(WizardTest, DirectToDiskMovesOnByItselfAndBackSkipsTheRecombinePage)
{
    const std::string source = makeSource("x.zip", 3000000);
    QDir().mkpath(QString::fromStdString(path("disk")));
    const std::string drive = path("disk");
    platform.driveList = {{drive, "DISK", drive, true}};
    // The folder stands in for a drive with 1457664 bytes free. 3000000 bytes need three such
    // disks, the number in the second message.
    platform.diskCounts[drive] = divaro::ScriptedPlatform::blankDisk(Floppy);
    platform.answers = {Answer::Ok, Answer::Ok};  // the blank disk is in; so many disks
    start();
    toPieceSize(source);
    click("optDirect");
    EXPECT_EQ(label("lblNumber")->text(), "Unknown");
    click("cmdNext");

    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, "You will need to have 3 disks.");
    EXPECT_EQ(page(), "picRecombining");  // the first disk took the wizard on to step 4
    EXPECT_EQ(window->step(), Step(4));
    EXPECT_EQ(job.outputName, drive + "/x.zip");
    // The base ends in a dot, so adding a piece number is enough to make a name such as x.001.
    EXPECT_EQ(job.outputBase, drive + "/x.");
    EXPECT_TRUE(button("cmdNext")->isEnabled());

    click("cmdNext");
    EXPECT_EQ(page(), "picFinish");
    // The way here passed through picRecombining, but Back leads from step 5 straight to step 3.
    click("cmdBack");
    EXPECT_EQ(page(), "picFTSScript");
    EXPECT_EQ(window->step(), Step(3));
    EXPECT_EQ(button("cmdNext")->text(), "&Next >");
}

// A first disk refused and cancelled sends the wizard back to the drive's choice,
// shown as chosen; the next try with a blank disk in goes on by itself.
TEST_F(WizardTest, ACancelledFirstDiskGoesBackToTheDriveAndTheNextTryGoesOn)
{
    const std::string source = makeSource("x.zip", 3000000);
    QDir().mkpath(QString::fromStdString(path("disk")));
    const std::string drive = path("disk");
    platform.driveList = {{drive, "DISK", drive, true}};  // no disk in: no free space
    // Ok answers the request for a disk, Cancel the refusal that follows because the drive has no
    // free space.
    platform.answers = {Answer::Ok, Answer::Cancel};
    start();
    toPieceSize(source);
    click("optDirect");
    click("cmdNext");

    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, "This disk is not accessable, or is full.");
    EXPECT_EQ(page(), "picFTSOptions");
    EXPECT_EQ(window->step(), Step::PieceSize);
    EXPECT_TRUE(option("optDirect")->isChecked());
    EXPECT_EQ(label("lblNumber")->text(), "Unknown");
    EXPECT_TRUE(button("cmdNext")->isEnabled());
    EXPECT_TRUE(button("cmdBack")->isVisible());

    platform.diskCounts[drive] = divaro::ScriptedPlatform::blankDisk(Floppy);
    platform.answers = {Answer::Ok, Answer::Ok};
    // One click, without choosing the drive again, since that choice was kept. The two Ok answers
    // are for the blank disk and the number of disks.
    click("cmdNext");
    EXPECT_EQ(page(), "picRecombining");
    EXPECT_EQ(job.outputBase, drive + "/x.");
}

TEST_F(WizardTest, SplitThatWouldOverwriteItsSourceIsRefusedBeforeAnythingIsWritten)
{
    const std::string source = makeSource("x.001", 3000000);  // piece 1 of "x." is the source
    const std::string original = ReadFile(source);
    platform.answers = {Answer::Ok};
    start();
    toSummary(source);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, Icon::Exclamation);
    EXPECT_EQ(page(), "picRecombining");
    EXPECT_EQ(files(), QStringList{"x.001"});
    EXPECT_EQ(ReadFile(source), original);
}

TEST_F(WizardTest, FailureEscapingFinishIsReportedForAClickAndPassedOnToCode)
{
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "Finish clicked" : "Next called by code");
        useFolder(byClick ? "click" : "code");
        platform.messages.clear();
        platform.ended = false;
        platform.answers = {Answer::Ok};
        const std::string source = makeSource("x.zip", 3000000);
        start();
        toSummary(source);
        ASSERT_EQ(page(), "picFinish");
        // Removed after the summary is reached, since the name page would have met a missing file
        // first. The failure thus comes out of the split itself.
        std::remove(source.c_str());  // gone before the writer opens it

        if (byClick) {
            EXPECT_THROW(click("cmdNext"), ProgramEnded);
            ASSERT_EQ(platform.messages.size(), 1u);
            EXPECT_EQ(platform.messages[0].text, "Error 53: File not found");
            EXPECT_EQ(platform.messages[0].icon, Icon::Exclamation);
        } else {
            // The direct call is not reported as a click is, so RunError must reach the caller
            // with no message shown and the program still running.
            EXPECT_THROW(window->cmdNext_Click(), divaro::RunError);
            EXPECT_TRUE(platform.messages.empty());
            EXPECT_FALSE(platform.ended);
        }
        // The source was removed above, so an empty folder means that neither a piece nor a batch
        // file was left.
        EXPECT_TRUE(files().isEmpty());
    }
}
