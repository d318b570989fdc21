// Code-driven changes act like the user's: Change and Click run only on a real change.

#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "tests/support/MainWindow.h"

using WizardTest = MainWindowTest;
#include "widgets/ChangeRules.h"

TEST(ChangeRules, TextFromCodeRunsChangeOnlyWhenItDiffersAndIsNeverCut)
{
    TestApp();
    struct Case {
        const char* what;
        QString before;
        QString set;
        int changes;
    };
    const Case cases[] = {
        {"same text", "1457664", "1457664", 0},
        {"other text", "1457664", "2000", 1},
        {"emptied", "abc", "", 1},
        {"longer than the box takes", "", "12345678901", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget page;  // hidden, as pages often are
        QLineEdit box(&page);
        // QLineEdit's own setText would cut the last case to "123456789"; the code's setText must
        // keep all eleven digits.
        box.setMaxLength(9);
        box.setText(c.before);
        int changes = 0;
        // Connected after the starting text is set, so that text is not counted as a change.
        divaro::onChange(&box, [&] { ++changes; });
        divaro::setText(&box, c.set);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(box.text(), c.set);
    }
}

TEST(ChangeRules, SelectingFromCodeDeselectsTheGroupAndClicksOnlyTheNewlySelected)
{
    TestApp();
    QWidget page;
    // Radio buttons with the same parent exclude each other, so selecting one unchecks the other.
    QRadioButton first("first", &page), second("second", &page);
    first.setChecked(true);
    int firstClicks = 0, secondClicks = 0;
    // Both counters are attached after the first button is checked, so they start from a settled
    // group.
    divaro::onSelect(&first, [&] { ++firstClicks; });
    divaro::onSelect(&second, [&] { ++secondClicks; });

    divaro::select(&first);  // selected already: nothing runs
    EXPECT_EQ(firstClicks, 0);
    // Both buttons change state here, yet one click is counted, for the button that became
    // selected.
    divaro::select(&second);
    EXPECT_EQ(secondClicks, 1);
    EXPECT_FALSE(first.isChecked());
    EXPECT_EQ(firstClicks, 0);  // being deselected is no click
    // Selecting it again changes nothing, so its count stays at 1.
    divaro::select(&second);
    EXPECT_EQ(secondClicks, 1);
}
