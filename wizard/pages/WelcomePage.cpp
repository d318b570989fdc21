/*
 * Shows a bold title and an introduction, and allows Next whether the page is reached forwards or
 * backwards. The constructor leaves the introduction empty until showText() fills it.
 */
#include "WelcomePage.h"

#include <QLabel>

#include "widgets/FormTable.h"

namespace {

// Line breaks are single carriage returns; a blank line is two.
const char* const welcomeText = QT_TRANSLATE_NOOP(
    "WelcomePage",
    "This wizard will guide you through the process of splitting a file into smaller files.  "
    "There are several ways to recombine, including BAT files and a self-recombining EXE"
    "\r\r"
    "Choose the file, then the size of the pieces: a 3\u00bd-inch floppy disk, any number of "
    "bytes you like, or the free space of blank disks, written one after the other."
    "\r\r"
    "Along with the pieces you get a .BAT file that puts them back together on the other "
    "computer.  Click Next to begin.");

}  // namespace

WelcomePage::WelcomePage(QWidget* parent) : Page("picWelcome", parent)
{
    using namespace divaro::form;
    // Build gets a pointer to this local font, so it must live until that call ends.
    QFont bold = font();
    bold.setBold(true);
    Build(this, {
                    {Kind::Label, "lblDisplay_15", 0, 0, 3135, 255, QT_TR_NOOP("Welcome to Divaro 2.0"),
                     lblDisplay_15, nullptr, Qt::AlignLeft, &bold},
                    {Kind::Label, "lblWelcome", 0, 360, 4335, 3015, "", lblWelcome},
                });
}

void WelcomePage::showText()
{
    // The translation is looked up with the carriage returns still in the key; replacing them
    // first would miss it. Afterwards each becomes a newline for the label.
    lblWelcome->setText(tr(welcomeText).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

Turn WelcomePage::enter(divaro::SplitJob&)
{
    emit nextAllowed(true);
    return Turn::Stay;
}

void WelcomePage::enterBack(divaro::SplitJob&) { emit nextAllowed(true); }
