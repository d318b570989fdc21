// The window as laid out: every caption readable whole, and boxes named for readers.

#include <QAccessible>
#include <QCheckBox>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include "tests/support/MainWindow.h"
#include "widgets/BlankWrapLabel.h"
#include "widgets/FormTable.h"

using WizardTest = MainWindowTest;

namespace {

// What of the caption does not fit, in pixels; 0 when it all shows.
int overflow(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return 0;
        const QRect room = label->contentsRect();
        // A wrapped label trades width for height, so the shortfall is counted downwards: text
        // that needs 48 pixels at the present width in a label 32 high gives 16.
        if (label->wordWrap())
            return std::max(0, label->heightForWidth(label->width()) - label->height());
        return std::max(0, label->fontMetrics().horizontalAdvance(label->text()) - room.width());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        // initFrom copies state, rectangle and font from the widget but not its caption, which
        // therefore has to be set by hand.
        option.initFrom(button);
        option.text = button->text();
        // Check boxes and radio buttons lose part of their width to the indicator. The style is
        // asked for what is left, so the result follows the style in use.
        const QStyle::SubElement contents = qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                            : qobject_cast<QCheckBox*>(w)  ? QStyle::SE_CheckBoxContents
                                                                           : QStyle::SE_PushButtonContents;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        // Takes out the ampersand that marks the shortcut key, since it is not drawn as a
        // character: "&Next >" is measured as "Next >". Of a doubled one the first stays, because
        // another follows it, so "A && B" is measured as "A & B".
        const QString shown = QString(button->text()).remove(QRegularExpression("&(?!&)"));
        const int wide = button->fontMetrics().horizontalAdvance(shown) - room.width();
        const int high = button->fontMetrics().height() - button->height();
        // Width and height can both fall short; the larger shortfall counts, and spare room counts
        // as 0.
        return std::max({0, wide, high});
    }
    return 0;
}

}  // namespace

TEST_F(WizardTest, EveryCaptionFitsItsControl)
{
    start();
    QStringList clipped;
    // The search goes down through all levels, so the controls of pages not on show are measured
    // too. Clipped ones are gathered and reported together instead of stopping at the first.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (const int by = overflow(w))
            clipped << QStringLiteral("%1 by %2").arg(w->objectName()).arg(by);
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(", ").toStdString();
}

TEST_F(WizardTest, BoxesAreNamedByTheLabelBesideThem)
{
    start();
    const std::pair<const char*, const char*> names[] = {
        {"txtFTSName", "Filename:"},
        {"txtFTSScript", "Filename:"},
        {"txtExact", "No more than"},
        {"drvDirect", "Directly to disks in"},
        {"lblFinishName", "The files will be named:"},
    };
    for (const auto& [control, name] : names) {
        // Asks the way a screen reader would, so a label that merely stands near the box on the
        // form is not enough.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(get<QWidget>(control));
        ASSERT_NE(reader, nullptr) << control;
        EXPECT_EQ(reader->text(QAccessible::Name), name) << control;
    }
}

TEST_F(WizardTest, PictureIconAndWelcomeTextComeWithTheProgram)
{
    start();
    EXPECT_EQ(label("picLogo")->pixmap().size(), QSize(118, 226));
    // Scaled screens get a picture drawn at twice the size.
    EXPECT_EQ(QPixmap(":/divaro/logo@2x.png").size(), QSize(236, 452));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->windowTitle(), "Divaro 2.0");
    EXPECT_TRUE(
        label("lblWelcome")
            ->text()
            .startsWith(
                "This wizard will guide you through the process of splitting a file into smaller files.  "
                "There are several ways to recombine, including BAT files and a self-recombining EXE\n\n"));
}

TEST_F(WizardTest, LabelsBreakOnlyAtBlanksAndEveryLineFits)
{
    start();
    QStringList broken;
    for (auto* label : window->findChildren<divaro::BlankWrapLabel*>()) {
        const QStringList lines = label->lines(label->contentsRect().width());
        // Every word of the text stands whole on one line, in order.
        QStringList shown;
        for (const QString& line : lines) {
            // A word cut in two gives two entries here and so no longer matches the text split at
            // white space: "MS-DOS." broken after its hyphen would come out as "MS-" and "DOS.".
            shown << line.split(' ', Qt::SkipEmptyParts);
            // A single word has no blank to break at, so it may be wider than the label without
            // failing.
            const bool oneWord = line.trimmed().count(' ') == 0;
            if (!oneWord && label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                broken << label->objectName() + ": too wide: " + line;
        }
        if (shown != label->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            broken << label->objectName() + ": " + lines.join(" | ");
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join("\n").toStdString();

    // The words the forms were seen broken inside.
    const std::pair<const char*, const char*> whole[] = {
        {"lblDisplay_7", "c:\\temp\\msie301)."},
        {"lblDisplay_26", "c:\\downloads\\msie301.zip)."},
        {"Label2", "MS-DOS."},
    };
    for (const auto& [name, w] : whole) {
        const char* word = w;  // a plain local: clang 14 cannot capture a binding
        auto* label = find<divaro::BlankWrapLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        const QStringList lines = label->lines(label->contentsRect().width());
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(word); }))
            << name << ": " << lines.join(" | ").toStdString();
    }
}

TEST_F(WizardTest, TheRecoveryChoiceFitsTheFreeBandAfterTheBatchFileChoices)
{
    start();
    QWidget* page = get<QWidget>("picRecombining");
    const QStringList added{"chkRecovery", "spnRecovery", "lblRecovery"};
    QStringList overlaps;
    for (const QString& name : added) {
        QWidget* control = get<QWidget>(name.toLatin1().constData());
        // Geometry is relative to the parent, so the checks below against the page's rectangle and
        // its other children hold only if the page is the direct parent.
        EXPECT_EQ(control->parentWidget(), page) << name.toStdString();
        EXPECT_TRUE(page->rect().contains(control->geometry())) << name.toStdString();
        // Grandchildren are left out because their geometry is relative to some other widget, such
        // as the edit field inside a spin box. A pair of added controls that overlap is listed
        // twice, once from each side.
        for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != control && control->geometry().intersects(other->geometry()))
                overlaps << name + "/" + other->objectName();
    }
    EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(", ").toStdString();
    // The existing controls where they always were.
    EXPECT_EQ(get<QWidget>("Label4")->geometry(), divaro::form::Twips(120, 1320, 1935, 255));
    EXPECT_EQ(get<QWidget>("Label2")->geometry(), divaro::form::Twips(0, 3000, 4335, 495));
    // Tab goes from the MS-DOS choice to the check box, then the number.
    EXPECT_EQ(get<QWidget>("optDOS")->nextInFocusChain(), get<QWidget>("chkRecovery"));
    EXPECT_EQ(get<QWidget>("chkRecovery")->nextInFocusChain(), get<QWidget>("spnRecovery"));
}
