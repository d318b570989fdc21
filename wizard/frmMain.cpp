// The main window: construction, the step table, start-up, Cancel, About, the
// buttons while a split runs, and the keys of the default and cancel buttons.

#include "frmMain.h"

#include <new>

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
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
#include "widgets/FormTable.h"
#include "widgets/ScreenPlatform.h"
#include "WindowFrame.h"

// Stands outside the unnamed namespace because Q_INIT_RESOURCE does not work inside one.
static void initResources() { Q_INIT_RESOURCE(divaro); }

namespace {

// Next by click or Enter: failures that escape the steps are reported, then the end.
void NextReportingFailures(divaro::Platform& platform, const std::function<void()>& next)
{
    std::string message;
    // The order of the handlers matters: bad_alloc derives from std::exception, so it must be
    // caught first or running out of memory would be reported as an internal error.
    try {
        next();
        return;
    } catch (const divaro::RunError& error) {
        message = divaro::errorText(error);
    } catch (const divaro::Refused& refusal) {
        message = refusal.what();
    } catch (const std::bad_alloc&) {
        message = divaro::errorText(divaro::RunError(divaro::err::OutOfMemory));
    } catch (const std::exception& failure) {
        message = divaro::errorText(divaro::RunError(divaro::err::Internal)) + "\r" + failure.what();
    }
    // The box is modal and comes before the end, so the user reads the reason while the program
    // still runs.
    platform.dialogs().messageBox(message, divaro::Buttons::Ok, divaro::Icon::Exclamation);
    platform.process().endProgram();
}

}  // namespace

// The order of construction counts here. The buttons must exist before the step machine takes
// references to them, and each page must exist before another page is given a reference to it.
frmMain::frmMain(divaro::ScreenPlatform& platform, divaro::SplitJob& job, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      job_(job)
{
    using namespace divaro::form;
    initResources();
    divaro::SetUpWindow(this, "frmMain");

    Build(this, {
                    {Kind::Button, "cmdAbout", 120, 3870, 1215, 315, QT_TR_NOOP("&About"), cmdAbout},
                    {Kind::Button, "cmdBack", 2620, 3870, 1215, 315, QT_TR_NOOP("< &Back"), cmdBack},
                    {Kind::Button, "cmdNext", 3840, 3870, 1215, 315, QT_TR_NOOP("&Next >"), cmdNext},
                    {Kind::Button, "cmdCancel", 5160, 3870, 1215, 315, QT_TR_NOOP("Cancel"), cmdCancel},
                    {Kind::Separator, "fraLines_0", -30, 3720, 6555, 45, "", fraLines_0},
                });
    picWelcome = new WelcomePage(this);
    picFTSName = new FileNamePage(platform_, job_, this);
    picFTSOptions = new PieceSizePage(platform_, job_, this);
    picFTSScript = new OutputNamePage(platform_, job_, *picFTSOptions, this);
    picRecombining = new RecombinePage(platform_, *picFTSOptions, this);
    // These two pages need each other's neighbours in turn: picFTSScript was built first, so it
    // gets picRecombining here and not through its constructor.
    picFTSScript->planWith(*picRecombining);
    picFinish = new SummaryPage(platform_, *picRecombining, *picFTSOptions, this);
    picDONE = new ProgressPage(platform_, job_, *picFTSOptions, *picRecombining, this);

    picLogo = divaro::AddLogo(this);

    picWelcome->show();
    cmdBack->hide();
    cmdNext->setDefault(true);
    // Both lambdas are asked at each use, not once, so the machine sees a split that starts later
    // and a change of the choice on the piece-size page.
    steps_ = std::make_unique<StepMachine>(
        platform_, job_, *cmdBack, *cmdNext, [this] { return splitRunning(); },
        [this] { return picFTSOptions->directMode(); });
    const StepTable table = buildSteps();
    steps_->setTable(table);

    // All pages drive the one Next button, so the last signal wins, whichever page sent it.
    for (const StepRow& r : table)
        connect(r.page, &Page::nextAllowed, cmdNext, &QPushButton::setEnabled);
    connect(picDONE, &ProgressPage::sourceChanged, picFTSScript, &OutputNamePage::keepName);
    // Cancel and About stay enabled during the split; only the two buttons that would move the
    // wizard are turned off.
    connect(picDONE, &ProgressPage::splitStarted, this, [this] {
        cmdBack->setEnabled(false);
        cmdNext->setEnabled(false);
    });
    // Next comes back as Restart, since the Progress row leads on to Welcome. Back is not enabled
    // here: that row has no step to go back to.
    connect(picDONE, &ProgressPage::splitEnded, this, [this] {
        cmdNext->setText(tr("Restart"));
        cmdCancel->setText(tr("Close"));
        cmdNext->setEnabled(true);
    });
    // Restart from the Done page: the names go, every other choice stays.
    connect(picDONE, &ProgressPage::restarting, this, [this] {
        // Next needs no new caption here, because the Welcome row brings its own when the machine
        // shows that page.
        setSourceFile(QString());
        setOutputName(QString());
        cmdBack->setEnabled(true);
        cmdCancel->setText(tr("Cancel"));
    });
    divaro::onClick(cmdNext, [this] { NextReportingFailures(platform_, [this] { cmdNext_Click(); }); });
    divaro::onClick(cmdBack, [this] { cmdBack_Click(); });
    divaro::onClick(cmdCancel, [this] { platform_.process().endProgram(); });
    divaro::onClick(cmdAbout, [this] {
        // The program fills aboutBox after construction, so it is tested at the click and an empty
        // one does nothing.
        if (aboutBox)
            aboutBox();
    });
}

frmMain::~frmMain() = default;

// Rows must stand in the order of the Step enum, because StepMachine::row uses the step's value as
// the index: Recombine is 4 and has to be the fifth row. A row's away step must be set if a hook
// of its page can return Turn::Away, as the machine dereferences it unchecked.
StepTable frmMain::buildSteps()
{
    using S = Step;
    const auto none = std::nullopt;
    // QT_TR_NOOP only marks the captions for translation; the machine translates them when it
    // shows a page.
    const char* const next = QT_TR_NOOP("&Next >");
    const char* const finish = QT_TR_NOOP("&Finish");
    // clang-format off
    return {{
        // step          page            next           back           away: a hook's turn              Next caption  reported  passed by Back
        {S::Welcome,    picWelcome,     S::FileName,   none,          none,                            next,    false, false},
        {S::FileName,   picFTSName,     S::PieceSize,  S::Welcome,    none,                            next,    true,  false},
        {S::PieceSize,  picFTSOptions,  S::OutputName, S::FileName,   none,                            next,    false, false},
        {S::OutputName, picFTSScript,   S::Recombine,  S::PieceSize,  S::PieceSize,  /* disk refused */ next,    false, false},
        {S::Recombine,  picRecombining, S::Summary,    S::OutputName, none,                            next,    false, true},
        {S::Summary,    picFinish,      S::Progress,   S::Recombine,  S::OutputName, /* no to replace */ finish, true,  false},
        {S::Progress,   picDONE,        S::Welcome,    none,          S::PieceSize,  /* source changed */ nullptr, false, false},
    }};
    // clang-format on
}

// The start takes the first branch that applies: the join window, then the empty command line,
// which shows the wizard, then the launch branch. On the last path the window is not shown here.
void frmMain::load()
{
    steps_->restart();
    CenterForm(this);
    picWelcome->showText();

    // Runs before the branches below, so a splash that is due appears whichever way the start then
    // goes.
    if (splashDue && splashDue() && aboutBox)
        aboutBox();

    if (joinBranch && joinBranch())
        return;
    if (platform_.process().commandLine().empty()) {
        show();
        return;
    }
    if (launchBranch)
        launchBranch();
}

void frmMain::cmdNext_Click() { steps_->next(); }

void frmMain::cmdBack_Click() { steps_->back(); }

Step frmMain::step() const { return steps_->step(); }

void frmMain::setSourceFile(const QString& path) { picFTSName->setFileName(path); }

void frmMain::setOutputName(const QString& name) { picFTSScript->setOutputName(name); }

void frmMain::chooseDirect(const QString& driveText) { picFTSOptions->chooseDirect(driveText); }

void frmMain::chooseSize(std::int64_t bytes) { picFTSOptions->chooseSize(bytes); }

void frmMain::runTo(Step target) { steps_->runTo(target); }

void frmMain::aboutOpened()
{
    for (QPushButton* b : {cmdBack, cmdNext, cmdCancel, cmdAbout})
        b->setEnabled(false);
    picDONE->hold(true);
}

void frmMain::aboutClosed()
{
    // The writer is released first; whether Back and Next return depends on the split, which may
    // still be running after the box closes.
    picDONE->hold(false);
    cmdCancel->setEnabled(true);
    cmdAbout->setEnabled(true);
    if (!splitRunning()) {
        cmdBack->setEnabled(true);
        cmdNext->setEnabled(true);
    }
}

// Keys arrive here after the focused control has ignored them, so typing in a text box is not
// disturbed.
void frmMain::keyPressEvent(QKeyEvent* event)
{
    if (!divaro::FrameKey(event, cmdNext, cmdCancel))
        QWidget::keyPressEvent(event);
}

// The title bar's close button does what Cancel does, also in the middle of a split.
void frmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    platform_.process().endProgram();
}

// The Progress page holds the only record of a running split; the step machine's busy test and
// aboutClosed both read it here.
bool frmMain::splitRunning() const { return picDONE->running(); }

divaro::ScreenPlatform& frmMain::platform() { return platform_; }

divaro::SplitJob& frmMain::job() { return job_; }
