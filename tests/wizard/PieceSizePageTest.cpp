// The piece-size page: what the plan display shows for what the user does.

#include <QClipboard>
#include <QGuiApplication>

#include "tests/support/MainWindow.h"

using WizardTest = MainWindowTest;

namespace {

// One row of the plan table: a source size, what the user does, and what the page must show
// afterwards. A null full or last means that line is hidden, and then no text is compared for it.
struct PlanCase {
    const char* what;
    std::int64_t sourceSize;
    std::function<void(WizardTest&)> act;  // on the page, after it came up with the floppy size
    const char* count;                     // lblNumber
    const char* full;                      // lblNumb_1 and lblAllsize; nullptr: size line hidden
    const char* size;
    const char* last;  // lblLastsize; nullptr: last-piece line hidden
    bool next;
};

}  // namespace

// The table's functions receive the fixture as a reference, so the helpers they call must be
// public. This class opens typeInto and wraps the others for them.
class PieceSizeWindow : public WizardTest {
public:
    using WizardTest::typeInto;
    // Sends real key events and clears nothing first, so whatever the box does on a key press,
    // such as refusing a letter, takes place.
    void typeKeys(const QString& keys) { QTest::keyClicks(box("txtExact"), keys); }
    void press(const char* name) { click(name); }
    void paste(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        // Selecting everything first makes the paste replace the old size; otherwise the text
        // would be inserted into it.
        QTest::keyClick(box("txtExact"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box("txtExact"), Qt::Key_V, Qt::ControlModifier);
    }
};

TEST_F(PieceSizeWindow, PlanDisplayFollowsEveryChange)
{
    const auto none = [](WizardTest&) {};
    const auto type = [](const char* keys) {
        // The cast is valid because the loop passes *this, which is a PieceSizeWindow. The
        // function keeps only the pointer, so it must be given a string that lives on, such as a
        // literal.
        return [keys](WizardTest& t) { static_cast<PieceSizeWindow&>(t).typeInto("txtExact", keys); };
    };
    // The count is the source size divided by the piece size, rounded up. 3000000 bytes at 1457664
    // make two full pieces (2915328) and a last one of 84672, so 3. Typing "12ab3" leaves 123:
    // 24390 full pieces cover 2999970 bytes and 30 remain. Of "0000000012" the first nine digits
    // count, giving 1. When the division is exact the last-piece line is hidden, and when one
    // piece would do the count reads "No".
    const PlanCase cases[] = {
        {"floppy size, last piece differs", 3000000, none, "3", "2", "1457664", "84672", true},
        {"exactly two floppies", 2915328, none, "2", "2", "1457664", nullptr, true},
        {"one floppy or less", 1457664, none, "No", nullptr, nullptr, nullptr, false},
        {"empty source", 0, none, "No", nullptr, nullptr, nullptr, false},
        {"typed size, short last piece", 10, type("3"), "4", "3", "3", "1", true},
        {"typed size, equal pieces", 10, type("1"), "10", "10", "1", nullptr, true},
        {"size box emptied", 3000000, type(""), "No", nullptr, nullptr, nullptr, false},
        {"all zeros", 3000000, type("000"), "No", nullptr, nullptr, nullptr, false},
        {"letters never reach the box", 3000000, type("12ab3"), "24391", "24390", "123", "30", true},
        {"a tenth digit is refused", 10, type("0000000012"), "10", "10", "1", nullptr, true},
        {"paste reads the leading digits", 3000000,
         [](WizardTest& t) { static_cast<PieceSizeWindow&>(t).paste("1000000 bytes"); }, "3", "3", "1000000",
         nullptr, true},
        {"paste without digits reads 0", 3000000,
         [](WizardTest& t) { static_cast<PieceSizeWindow&>(t).paste("lots"); }, "No", nullptr, nullptr, nullptr,
         false},
        {"directly to disks", 1000, [](WizardTest& t) { static_cast<PieceSizeWindow&>(t).press("optDirect"); },
         "Unknown", nullptr, nullptr, nullptr, true},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row works in a folder of its own, chosen before the source is made there.
        useFolder(c.what);
        start();
        toPieceSize(makeSource("s", c.sourceSize));
        // The actions address controls of this page, so a row that landed elsewhere stops here
        // instead of failing in confusing ways.
        ASSERT_EQ(page(), "picFTSOptions");
        c.act(*this);

        EXPECT_EQ(label("lblNumber")->text(), c.count);
        // This caption stays in every row, even when the count beside it reads "No" or "Unknown".
        EXPECT_EQ(label("lblDisplay_8")->isVisible(), true);
        EXPECT_EQ(label("lblNumb_1")->isVisible(), c.full != nullptr);
        EXPECT_EQ(label("lblAllsize")->isVisible(), c.full != nullptr);
        if (c.full) {
            EXPECT_EQ(label("lblNumb_1")->text(), c.full);
            EXPECT_EQ(label("lblAllsize")->text(), c.size);
        }
        EXPECT_EQ(label("lblLastsize")->isVisible(), c.last != nullptr);
        EXPECT_EQ(label("lblDisplay_12")->isVisible(), c.last != nullptr);
        if (c.last) {
            EXPECT_EQ(label("lblLastsize")->text(), c.last);
        }
        // Next is open when there are at least two pieces, or when writing directly to disks,
        // where the count is not known beforehand.
        EXPECT_EQ(button("cmdNext")->isEnabled(), c.next);
    }
}

TEST_F(PieceSizeWindow, TypingOrClickingAtTheBoxChoosesNoMoreThan)
{
    struct Case {
        const char* what;
        std::function<void(PieceSizeWindow&)> act;
    };
    // The choice must switch on the attempt itself: the letter is refused and leaves the size as
    // it was, yet it selects "No more than" just as a digit does.
    const Case cases[] = {
        {"a letter, though refused", [](PieceSizeWindow& t) { t.typeKeys("x"); }},
        {"a digit", [](PieceSizeWindow& t) { t.typeKeys("7"); }},
        {"a click into the box", [](PieceSizeWindow& t) { t.press("txtExact"); }},
        {"a click on its bytes.", [](PieceSizeWindow& t) { t.press("lblExactbytes"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder(c.what);
        start();
        toPieceSize(makeSource("s", 3000000));
        // The opposite choice is made first and its effects are asserted, so what changes
        // afterwards can only come from the action in the row.
        click("optDirect");
        ASSERT_TRUE(get<QWidget>("drvDirect")->isEnabled());
        ASSERT_EQ(label("lblNumber")->text(), "Unknown");

        c.act(*this);
        EXPECT_TRUE(option("optExact")->isChecked());
        EXPECT_FALSE(get<QWidget>("drvDirect")->isEnabled());
        EXPECT_NE(label("lblNumber")->text(), "Unknown");  // the plan is shown again
    }
}

TEST_F(PieceSizeWindow, ComingBackWithAnotherFileShowsTheFloppyPlanForIt)
{
    start();
    toPieceSize(makeSource("big", 3000000));
    // A size of the user's own, which must not survive the change of file below.
    typeInto("txtExact", "100");
    click("cmdBack");
    typeInto("txtFTSName", QString::fromStdString(makeSource("small", 2915328)));
    click("cmdNext");
    EXPECT_TRUE(option("optExact")->isChecked());
    // The box is back at the floppy size instead of 100, and the plan is for the new file: 2915328
    // is exactly twice 1457664, so there are two pieces and no separate last size.
    EXPECT_EQ(box("txtExact")->text(), "1457664");
    EXPECT_EQ(label("lblNumber")->text(), "2");
    EXPECT_FALSE(label("lblLastsize")->isVisible());
}
