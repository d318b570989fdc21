// The main window: construction, start-up, Cancel, About and the keys of the
// default and cancel buttons.

#include "frmMain.h"

#include <new>

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "core/SafetyChecks.h"
#include "pages/FileNamePage.h"
#include "pages/OutputNamePage.h"
#include "pages/PieceSizePage.h"
#include "pages/ProgressPage.h"
#include "pages/RecombinePage.h"
#include "pages/SummaryPage.h"
#include "pages/WelcomePage.h"
#include "widgets/CenterForm.h"
#include "widgets/ChangeRules.h"
#include "widgets/Fonts.h"
#include "widgets/FormTable.h"
#include "widgets/ScreenPlatform.h"

static void initResources() { Q_INIT_RESOURCE(divaro); }

frmMain::frmMain(divaro::ScreenPlatform& platform, divaro::SplitJob& job, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      job_(job)
{
    using namespace divaro::form;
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
    setFixedSize(Px(6480), Px(4290));

    Build(this, {
                    {Kind::Button, "cmdAbout", 120, 3870, 1215, 315, "&About", cmdAbout},
                    {Kind::Button, "cmdBack", 2620, 3870, 1215, 315, "< &Back", cmdBack},
                    {Kind::Button, "cmdNext", 3840, 3870, 1215, 315, "&Next >", cmdNext},
                    {Kind::Button, "cmdCancel", 5160, 3870, 1215, 315, "Cancel", cmdCancel},
                    {Kind::Separator, "fraLines_0", -30, 3720, 6555, 45, "", fraLines_0},
                });
    picWelcome = new WelcomePage(this);
    picFTSName = new FileNamePage(platform_, job_, this);
    picFTSOptions = new PieceSizePage(platform_, job_, this);
    picFTSScript = new OutputNamePage(platform_, job_, this);
    picRecombining = new RecombinePage(this);
    picFinish = new SummaryPage(this);
    picDONE = new ProgressPage(this);

    // The picture at the left sizes itself to its bitmap inside a sunken border.
    picLogo = new QLabel(this);
    picLogo->setObjectName("picLogo");
    picLogo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picLogo->setLineWidth(2);
    // A screen scaled beyond 1 gets the picture drawn at twice the size, not enlarged.
    const QSize logoSize = QPixmap(":/divaro/logo.png").size();
    QIcon logo(":/divaro/logo.png");
    logo.addFile(":/divaro/logo@2x.png");
    picLogo->setPixmap(logo.pixmap(logoSize, devicePixelRatioF()));
    const int border = 2 * picLogo->frameWidth();
    picLogo->setGeometry(Px(120), Px(120), logoSize.width() + border, logoSize.height() + border);

    picWelcome->show();
    cmdBack->hide();
    cmdNext->setDefault(true);
    buildSteps();

    for (const StepRow& r : steps_)
        connect(r.page, &Page::nextAllowed, cmdNext, &QPushButton::setEnabled);
    divaro::onClick(cmdNext, [this] { userNext(); });
    divaro::onClick(cmdBack, [this] { cmdBack_Click(); });
    divaro::onClick(cmdCancel, [this] { cmdCancel_Click(); });
    divaro::onClick(cmdAbout, [this] { cmdAbout_Click(); });
}

frmMain::~frmMain() = default;

void frmMain::load()
{
    step_ = Step::Welcome;
    CenterForm(this);
    picWelcome->showText();

    if (splashDue && splashDue() && aboutBox)
        aboutBox();

    if (platform_.process().commandLine().empty()) {
        show();
        return;
    }
    if (launchBranch)
        launchBranch();
}

Step frmMain::step() const { return step_; }

void frmMain::setSourceFile(const QString& path) { picFTSName->setFileName(path); }

void frmMain::setOutputName(const QString& name) { picFTSScript->setOutputName(name); }

void frmMain::chooseDirect(const QString& driveText) { picFTSOptions->chooseDirect(driveText); }

void frmMain::chooseSize(std::int64_t bytes) { picFTSOptions->chooseSize(bytes); }

void frmMain::runTo(Step target)
{
    while (step_ != target) {
        const Step before = step_;
        cmdNext_Click();
        if (step_ <= before)
            return;  // the step failed and went back
    }
}

void frmMain::cmdCancel_Click() { platform_.process().endProgram(); }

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
    } catch (const std::bad_alloc&) {
        message = divaro::errorText(divaro::RunError(divaro::err::OutOfMemory));
    } catch (const std::exception& failure) {
        message = divaro::errorText(divaro::RunError(divaro::err::Internal)) + "\r" + failure.what();
    }
    platform_.dialogs().messageBox(message, divaro::Buttons::Ok, divaro::Icon::Exclamation);
    platform_.process().endProgram();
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
    platform_.process().endProgram();
}

bool frmMain::splitRunning() const { return splitRunning_; }

divaro::ScreenPlatform& frmMain::platform() { return platform_; }

divaro::SplitJob& frmMain::job() { return job_; }
