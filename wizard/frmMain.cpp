// The main window: construction, start-up, the name boxes and their pickers,
// Cancel, About and the keys of the default and cancel buttons.

#include "frmMain.h"

#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/SafetyChecks.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"
#include "widgets/Fonts.h"
#include "widgets/ScreenPlatform.h"

static void initResources() { Q_INIT_RESOURCE(divaro); }

namespace {

// Line breaks are single carriage returns; a blank line is two.
const char* const welcomeText =
    "This wizard will guide you through the process of splitting a file into smaller files.  "
    "There are several ways to recombine, including BAT files and a self-recombining EXE"
    "\r\r"
    "Choose the file, then the size of the pieces: a 3\u00bd-inch floppy disk, any number of "
    "bytes you like, or the free space of blank disks, written one after the other."
    "\r\r"
    "Along with the pieces you get a .BAT file that puts them back together on the other "
    "computer.  Click Next to begin.";

QString shown(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Blanks at both ends removed, blanks inside kept.
std::string trimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

frmMain::frmMain(divaro::ScreenPlatform& platform, divaro::SplitJob& job, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      job_(job)
{
    initResources();
    QFont font = divaro::FormFont("MS Sans Serif", 8.25);
    // The stand-in face runs wider than the one the captions were fitted to.
    font.setStretch(92);
    setFont(font);

    setObjectName("frmMain");
    setWindowTitle("Divaro 2.0");
    QIcon icon(":/divaro/divaro.png");
    icon.addFile(":/divaro/divaro-48.png");
    setWindowIcon(icon);
    setFixedSize(6480 / 15, 4290 / 15);

    buildControls();
    connectHandlers();
}

frmMain::~frmMain() = default;

void frmMain::connectHandlers()
{
    using namespace divaro;
    onChange(txtFTSName, [this] { txtFTSName_Change(); });
    onChange(txtFTSScript, [this] { txtFTSScript_Change(); });
    onClick(cmdFTSBrowse, [this] { cmdFTSBrowse_Click(); });
    onClick(cmdFTSScriptbrowse, [this] { cmdFTSScriptbrowse_Click(); });
    onClick(cmdNext, [this] { userNext(); });
    onClick(cmdBack, [this] { cmdBack_Click(); });
    onClick(cmdCancel, [this] { cmdCancel_Click(); });
    onClick(cmdAbout, [this] { cmdAbout_Click(); });

    onChange(txtExact, [this] { planRefresh(); });
    onSelect(optDisk, [this] { optDisk_Click(); });
    onSelect(optExact, [this] { optExact_Click(); });
    onSelect(optDirect, [this] { optDirect_Click(); });
    onDriveChange(drvDirect, [this] { drvDirect_Change(); });
    txtExact->installEventFilter(this);
    lblExactbytes->installEventFilter(this);
    for (QWidget* page : pages())
        page->installEventFilter(this);
}

QList<QWidget*> frmMain::pages() const
{
    return {picWelcome, picFTSName, picFTSOptions, picFTSScript, picRecombining, picFinish, picDONE};
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && pages().contains(watched))
        focusPage(static_cast<QWidget*>(watched));
    return sizeBoxEvent(watched, event) || QWidget::eventFilter(watched, event);
}

// A page that comes up takes the focus: its chosen option or its name box, else
// the window itself. So Enter goes on with Next, and the focus never drifts from
// a hidden page to a button of the frame, where Enter would click that button.
void frmMain::focusPage(QWidget* page)
{
    for (QRadioButton* option : page->findChildren<QRadioButton*>()) {
        if (option->isChecked() && option->isEnabled()) {
            option->setFocus();
            return;
        }
    }
    for (QLineEdit* box : page->findChildren<QLineEdit*>()) {
        if (!box->isReadOnly()) {
            box->setFocus();
            return;
        }
    }
    setFocus();
}

void frmMain::load()
{
    job_.wizardStep = 0;
    for (QLineEdit* box : {lblFinishName, lblFilename, lblFinishFTS})
        box->resize(box->width(), 255 / 15);
    CenterForm(this);
    lblWelcome->setText(shown(welcomeText));

    if (splashDue && splashDue() && aboutBox)
        aboutBox();

    if (platform_.commandLine().empty()) {
        show();
        return;
    }
    if (launchBranch)
        launchBranch();
}

void frmMain::txtFTSName_Change()
{
    cmdNext->setEnabled(!txtFTSName->text().isEmpty());
    job_.sourcePath = txtFTSName->text().toStdString();
}

void frmMain::txtFTSScript_Change()
{
    cmdNext->setEnabled(!txtFTSScript->text().isEmpty());
    job_.outputName = txtFTSScript->text().toStdString();
}

void frmMain::cmdFTSBrowse_Click()
{
    if (auto path = platform_.openPicker(this))
        divaro::setText(txtFTSName, QString::fromStdString(trimBlanks(*path)));
}

void frmMain::cmdFTSScriptbrowse_Click()
{
    if (auto path = platform_.savePicker(this))
        divaro::setText(txtFTSScript, QString::fromStdString(trimBlanks(*path)));
}

void frmMain::cmdCancel_Click() { platform_.endProgram(); }

void frmMain::cmdAbout_Click()
{
    if (aboutBox)
        aboutBox();
}

void frmMain::userNext()
{
    std::string message;
    try {
        cmdNext_Click();
        return;
    } catch (const divaro::RunError& error) {
        message = divaro::errorText(error);
    } catch (const divaro::SplitRefused& refusal) {
        message = refusal.what();
    }
    platform_.messageBox(message, divaro::Buttons::Ok, divaro::Icon::Exclamation);
    platform_.endProgram();
}

void frmMain::keyPressEvent(QKeyEvent* event)
{
    // Keys no control took: Enter is the default button's, Escape the cancel button's.
    // A focused button takes Enter itself (autoDefault).
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cmdNext->isVisible() && cmdNext->isEnabled())
            cmdNext->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (cmdCancel->isEnabled())
            cmdCancel->click();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void frmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    platform_.endProgram();
}

bool frmMain::splitRunning() const { return splitRunning_; }

divaro::Platform& frmMain::platform() { return platform_; }

divaro::SplitJob& frmMain::job() { return job_; }
