// The window as laid out: every caption readable whole, and boxes named for readers.

#include <QAccessible>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include "tests/support/MainWindow.h"

using WizardTest = MainWindowTest;

namespace {

// What of the caption does not fit, in pixels; 0 when it all shows.
int overflow(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return 0;
        const QRect room = label->contentsRect();
        if (label->wordWrap())
            return std::max(0, label->heightForWidth(label->width()) - label->height());
        return std::max(0, label->fontMetrics().horizontalAdvance(label->text()) - room.width());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
        const QRect room = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
        const QString shown = QString(button->text()).remove(QRegularExpression("&(?!&)"));
        const int wide = button->fontMetrics().horizontalAdvance(shown) - room.width();
        const int high = button->fontMetrics().height() - button->height();
        return std::max({0, wide, high});
    }
    return 0;
}

}  // namespace

TEST_F(WizardTest, EveryCaptionFitsItsControl)
{
    start();
    QStringList clipped;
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
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(get<QWidget>(control));
        ASSERT_NE(reader, nullptr) << control;
        EXPECT_EQ(reader->text(QAccessible::Name), name) << control;
    }
}

TEST_F(WizardTest, PictureIconAndWelcomeTextComeWithTheProgram)
{
    start();
    EXPECT_EQ(label("picLogo")->pixmap().size(), QSize(118, 226));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->windowTitle(), "Divaro 2.0");
    EXPECT_TRUE(
        label("lblWelcome")
            ->text()
            .startsWith(
                "This wizard will guide you through the process of splitting a file into smaller files.  "
                "There are several ways to recombine, including BAT files and a self-recombining EXE\n\n"));
}
