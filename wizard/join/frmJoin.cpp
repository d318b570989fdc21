// The join window: its form, the set it shows, the join on the split's worker,
// failures with Retry and Cancel, and the Done state.

#include "frmJoin.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <new>

#include "core/JoinEngine.h"
#include "core/OutputNaming.h"
#include "core/SafetyChecks.h"
#include "core/recovery/SplitRecovery.h"
#include "widgets/CenterForm.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"
#include "widgets/FormTable.h"
#include "widgets/ScreenPlatform.h"
#include "wizard/SplitWorker.h"
#include "wizard/WindowFrame.h"

namespace {

// Makes a folder ready to have a name appended: "/mnt/a" becomes "/mnt/a/", "/" stays as it is,
// and an empty folder becomes "./", since a bare slash would mean the root.
std::string WithSlash(std::string folder)
{
    if (folder.empty())
        return "./";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// The message a failure of the join gives the user.
std::string FailureText(std::exception_ptr failure)
{
    // Rethrowing lets the handlers sort the stored exception by type. bad_alloc must come before
    // std::exception, its base class.
    try {
        std::rethrow_exception(failure);
    } catch (const divaro::RunError& error) {
        return divaro::errorText(error, true);
    } catch (const std::bad_alloc&) {
        return divaro::errorText(divaro::RunError(divaro::err::OutOfMemory));
    } catch (const std::exception& other) {
        std::string text = other.what();
        // Turns a bare text into a sentence: "disk full" becomes "Disk full.". The cast to
        // unsigned char is needed because toupper is undefined for negative values, which bytes of
        // UTF-8 text can be.
        if (!text.empty())
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text + ".";
    }
}

// How many pieces of the set are in its folder.
std::size_t PiecesHere(divaro::Platform& platform, const divaro::PieceSet& set)
{
    std::size_t here = 0;
    for (const std::string& piece : set.pieces) {
        // The try is inside the loop, so a piece that cannot be looked up counts as absent and the
        // rest are still counted.
        try {
            here += platform.paths().entry(set.folder + piece).kind == divaro::EntryKind::Regular ? 1 : 0;
        } catch (const divaro::RunError&) {
        }
    }
    return here;
}

}  // namespace

// The engine's view on the worker: status and bars go to the worker's frames.
class frmJoin::OnWorker : public divaro::JoinView {
public:
    // Keeps a reference, so the worker must outlive this view; runJoin declares the worker first
    // for that reason.
    explicit OnWorker(divaro::SplitWorker& worker) : worker_(worker) {}
    void setStatus(const std::string& text) override { worker_.postStatus(text); }
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override
    {
        worker_.postBar(bar, value, maximum);
    }
    bool asksRetry() override { return true; }

private:
    divaro::SplitWorker& worker_;
};

// The test given to progress_ is true while worker_ is set, which is the case while a join runs on
// a worker and not when it runs on the window's thread.
frmJoin::frmJoin(divaro::ScreenPlatform& platform, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      progress_([this] { return worker_ != nullptr; })
{
    using namespace divaro::form;
    divaro::SetUpWindow(this, "frmJoin");

    // Makes the widgets of the custom rows. The drive list needs the platform and is picked by
    // name; the others are plain containers for the rows that name them as parent.
    const auto maker = [this](const Control& row, QWidget* parent) -> QWidget* {
        if (QString::fromLatin1(row.name) == "drvJoin")
            return new divaro::DriveList(platform_, parent);
        return new QWidget(parent);
    };
    // A row's last string names its parent, which stands earlier in the table. picJoinSet and
    // picJoinDone cover the same rectangle, so one must be hidden whenever the other shows;
    // showState sees to that.
    Build(
        this,
        {
            {Kind::Button, "cmdSplitInstead", 120, 3870, 2295, 315, QT_TR_NOOP("&Split this file instead"),
             cmdSplitInstead},
            {Kind::Button, "cmdJoin", 3840, 3870, 1215, 315, QT_TR_NOOP("&Join"), cmdJoin},
            {Kind::Button, "cmdCancel", 5160, 3870, 1215, 315, QT_TR_NOOP("Cancel"), cmdCancel},
            {Kind::Separator, "fraLines_0", -30, 3720, 6555, 45, "", fraLines_0},
            {Kind::Custom, "picJoin", 2040, 120, 4335, 3495, "", picJoin},
            {Kind::Label, "lblJoinIntro", 0, 0, 4335, 435,
             QT_TR_NOOP("These pieces will be checked and joined into one file."), lblJoinIntro, "picJoin"},
            {Kind::Label, "lblDisplay_40", 0, 480, 1335, 255, QT_TR_NOOP("Joined file:"), lblDisplay_40, "picJoin"},
            {Kind::ReadOnly, "txtJoinName", 0, 720, 3135, 285, "", txtJoinName, "picJoin"},
            {Kind::Button, "cmdChange", 3240, 705, 1095, 315, QT_TR_NOOP("&Change..."), cmdChange, "picJoin"},
            {Kind::Label, "lblDisplay_41", 0, 1080, 1335, 255, QT_TR_NOOP("In the folder:"), lblDisplay_41,
             "picJoin"},
            {Kind::ReadOnly, "txtJoinFolder", 0, 1320, 4335, 285, "", txtJoinFolder, "picJoin"},
            {Kind::Custom, "picJoinSet", 0, 1680, 4335, 1815, "", picJoinSet, "picJoin"},
            {Kind::Label, "lblDisplay_42", 0, 30, 1095, 255, QT_TR_NOOP("Pieces found:"), lblDisplay_42,
             "picJoinSet"},
            {Kind::Number, "lblJoinPieces", 1200, 0, 900, 255, "", lblJoinPieces, "picJoinSet"},
            {Kind::Label, "lblDisplay_43", 2160, 30, 495, 255, QT_TR_NOOP("with"), lblDisplay_43, "picJoinSet"},
            {Kind::Number, "lblJoinSize", 2520, 0, 1335, 255, "", lblJoinSize, "picJoinSet"},
            {Kind::Label, "lblDisplay_44", 3915, 30, 495, 255, QT_TR_NOOP("bytes."), lblDisplay_44, "picJoinSet"},
            {Kind::Label, "lblDisplay_45", 0, 390, 1095, 255, QT_TR_NOOP("Checksums:"), lblDisplay_45, "picJoinSet"},
            {Kind::Label, "lblJoinManifest", 1200, 390, 3135, 255, "", lblJoinManifest, "picJoinSet"},
            {Kind::Label, "lblDisplay_46", 0, 720, 1095, 255, QT_TR_NOOP("Recovery data:"), lblDisplay_46,
             "picJoinSet"},
            {Kind::Label, "lblJoinRecovery", 1200, 720, 3135, 255, "", lblJoinRecovery, "picJoinSet"},
            {Kind::Label, "lblDisplay_47", 0, 1110, 1095, 255, QT_TR_NOOP("Other disks in:"), lblDisplay_47,
             "picJoinSet"},
            {Kind::Custom, "drvJoin", 1200, 1080, 2295, 315, "", drvJoin, "picJoinSet"},
            {Kind::Custom, "picJoinDone", 0, 1680, 4335, 1815, "", picJoinDone, "picJoin"},
            {Kind::Label, "lblDone", 0, 0, 975, 255, QT_TR_NOOP("Please wait..."), lblDone, "picJoinDone"},
            {Kind::Label, "lblStatus", 1080, 0, 3255, 255, "", lblStatus, "picJoinDone"},
            {Kind::Label, "lblDisplay_48", 0, 360, 1575, 215, QT_TR_NOOP("Current file progress:"), lblDisplay_48,
             "picJoinDone"},
            {Kind::Progress, "prgCurrent", 0, 600, 4335, 285, "", prgCurrent, "picJoinDone"},
            {Kind::Label, "lblDisplay_49", 0, 1080, 1455, 210, QT_TR_NOOP("Overall progress:"), lblDisplay_49,
             "picJoinDone"},
            {Kind::Progress, "prgOverall", 0, 1320, 4335, 285, "", prgOverall, "picJoinDone"},
        },
        maker);

    picLogo = divaro::AddLogo(this);

    for (QLineEdit* box : {txtJoinName, txtJoinFolder})
        box->resize(box->width(), Px(255));
    lblDisplay_40->setBuddy(txtJoinName);
    lblDisplay_41->setBuddy(txtJoinFolder);
    lblDisplay_47->setBuddy(drvJoin);
    drvJoin->setAccessibleName(tr("Other disks in:"));
    cmdJoin->setDefault(true);
    // Stays off until open() has found a set; showSet then enables it.
    cmdJoin->setEnabled(false);
    picJoinDone->hide();
    // Must follow Build, which fills in the label and the two bars.
    progress_.attach(lblStatus, prgCurrent, prgOverall);

    divaro::onClick(cmdJoin, [this] { cmdJoin_Click(); });
    divaro::onClick(cmdCancel, [this] { cmdCancel_Click(); });
    divaro::onClick(cmdChange, [this] { cmdChange_Click(); });
    // Hands on the path given to open(), not the set found from it, so the wizard gets the file
    // the user started with.
    divaro::onClick(cmdSplitInstead, [this] {
        hide();
        if (splitInstead)
            splitInstead(opened_);
    });
}

frmJoin::~frmJoin() = default;

// Plain joining works because folder_ is set through WithSlash and so ends in a slash.
std::string frmJoin::targetPath() const { return folder_ + name_; }

// Finds the set the file belongs to, works out the target's name and folder, and shows both. A
// failure is held back until the window shows the result, so the message box appears over a window
// that is up to date.
void frmJoin::open(const std::string& path)
{
    opened_ = path;
    // Clears what an earlier call found, so a failed search cannot leave an old set ready to join.
    set_.reset();
    disks_.reset();
    CenterForm(this);
    show();
    std::exception_ptr failure;
    try {
        // Pieces may be on other disks only when the file is on a disk of its own.
        const auto drive = divaro::DriveHolding(platform_, path);
        // A drive mounted at "/" is the system's own, so its files take the plain search below.
        if (drive && drive->mountPoint != "/") {
            disks_.emplace(drive->id);
            set_ = disks_->find(platform_, path);
            // Disk-by-disk joining is kept if the set is on the drive and either disks were
            // already asked for or a piece is missing. With 5 pieces listed, 5 here and no disk
            // asked for, disks_ is dropped and runJoin takes the path that can repair.
            if (!disks_->onDrive() || (!disks_->askedForJoinFiles() && PiecesHere(platform_, *set_) == set_->pieces.size()))
                disks_.reset();
        } else {
            set_ = divaro::FindPieceSet(platform_, path);
        }
    } catch (const divaro::Cancelled&) {
        // A cancelled search is no failure: the window shows no set, and no message box follows.
        set_.reset();
    } catch (...) {
        failure = std::current_exception();
        set_.reset();
    }
    if (set_) {
        // A set that names no target gets the opened file's name with an ending: "photo.001" gives
        // "photo.001.joined".
        std::string target = set_->target.empty() ? divaro::NamePart(path) + ".joined" : set_->target;
        folder_ = WithSlash(set_->folder);
        // From removable disks the file goes to the home folder, not onto a disk.
        if (disks_) {
            const auto drive = divaro::DriveHolding(platform_, path);
            if (drive && drive->removable)
                folder_ = WithSlash(QDir::homePath().toStdString());
        }
        name_ = target;
    }
    showSet();
    if (failure) {
        const std::string text = FailureText(failure);
        // The text also replaces the introduction, so the reason stays readable after the box is
        // closed.
        lblJoinIntro->setText(QString::fromStdString(text));
        platform_.dialogs().messageBox(text, divaro::Buttons::Ok, divaro::Icon::Exclamation);
    }
}

// Looks at the folder afresh on each call, so the counts can change between calls, for example
// after setTarget.
void frmJoin::showSet()
{
    divaro::setText(txtJoinName, QString::fromStdString(name_));
    divaro::setText(txtJoinFolder, QString::fromStdString(folder_));
    cmdJoin->setEnabled(set_.has_value());
    cmdChange->setEnabled(set_.has_value());
    if (!set_) {
        for (QLabel* l : {lblJoinPieces, lblJoinSize, lblJoinManifest, lblJoinRecovery})
            l->clear();
        drvJoin->setVisible(false);
        lblDisplay_47->setVisible(false);
        return;
    }
    const divaro::PieceSet& set = *set_;
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    lblJoinPieces->setText(QString::number(count));
    std::int64_t total = 0;
    std::int64_t here = 0;
    for (const std::string& piece : set.pieces) {
        // A piece that cannot be read adds nothing to either count, and the loop goes on.
        try {
            const divaro::Entry entry = platform_.paths().entry(set.folder + piece);
            if (entry.kind == divaro::EntryKind::Regular) {
                total += entry.length;
                ++here;
            }
        } catch (const divaro::RunError&) {
        }
    }
    // When the set states its sizes, the total covers the missing pieces too. Five pieces of 1000
    // bytes with a last one of 300 give 1000 * 4 + 300 = 4300, even if just two of them are here.
    if (set.pieceSize && set.lastPieceSize)
        total = *set.pieceSize * (count - 1) + *set.lastPieceSize;
    lblJoinSize->setText(QString::number(total));
    lblJoinManifest->setText(set.manifest.empty()
                                 ? tr("none: the pieces are checked by their size")
                                 : QString::fromStdString(set.manifest));
    std::vector<std::string> recovery;
    // A failed search leaves the list empty and is shown as "none"; it does not stop the window
    // from opening.
    try {
        recovery = divaro::recovery::ExistingRecoveryFiles(platform_, set.folder + set.base);
    } catch (const divaro::RunError&) {
    }
    lblJoinRecovery->setText(recovery.empty() ? tr("none")
                                              : tr("%1 (%2 files)")
                                                    .arg(QString::fromStdString(divaro::NamePart(recovery.front())))
                                                    .arg(recovery.size()));
    // With 2 of 5 pieces here the introduction says so, and promises to ask for disks only if the
    // join will go disk by disk.
    if (here < count)
        lblJoinIntro->setText(disks_ ? tr("%1 of the %2 pieces are on this disk; you will be asked for the disks "
                                          "with the others.")
                                           .arg(here)
                                           .arg(count)
                                     : tr("%1 of the %2 pieces are here.").arg(here).arg(count));
    else
        lblJoinIntro->setText(tr("These pieces will be checked and joined into one file."));
    drvJoin->setVisible(disks_.has_value());
    lblDisplay_47->setVisible(disks_.has_value());
    if (disks_)
        divaro::setDrive(drvJoin, QString::fromStdString(disks_->driveText()));
}

void frmJoin::cmdChange_Click()
{
    const auto picked = platform_.pickers().savePicker(this);
    // Closing the picker without a choice keeps the present target.
    if (picked && !picked->empty())
        setTarget(*picked);
}

void frmJoin::setTarget(const std::string& path)
{
    name_ = divaro::NamePart(path);
    // What precedes the name is the folder: "/home/u/a.bin" has 13 characters, the name 5, so the
    // first 8, "/home/u/", remain. A path without a slash leaves nothing, which WithSlash turns
    // into "./".
    folder_ = WithSlash(path.substr(0, path.size() - name_.size()));
    showSet();
}

// Sets the controls for three states: choosing (neither flag), joining, and done. The progress
// panel shows in the last two. cmdJoin is enabled again when done, as it then opens the folder.
// Set done_ before calling, since it is read here.
void frmJoin::showState(bool joining)
{
    picJoinSet->setVisible(!joining && !done_);
    picJoinDone->setVisible(joining || done_);
    cmdChange->setVisible(!done_);
    cmdChange->setEnabled(!joining && set_);
    cmdJoin->setEnabled(!joining);
    cmdSplitInstead->setVisible(!done_);
    cmdSplitInstead->setEnabled(!joining);
}

void frmJoin::cmdJoin_Click()
{
    if (done_) {
        platform_.pickers().showFolder(folder_);
        return;
    }
    // Events keep running during a join on the worker, so a second start has to be turned away
    // here.
    if (running_ || !set_)
        return;
    bool replace = false;
    divaro::Entry there;
    try {
        there = platform_.paths().entry(targetPath());
    } catch (const divaro::RunError&) {
    }
    if (there.kind != divaro::EntryKind::Missing) {
        divaro::ExistingOutput existing;
        existing.count = 1;
        existing.first = targetPath();
        // Any answer but Yes, closing the box included, leaves before the join has touched the
        // existing file.
        if (platform_.dialogs().messageBox(divaro::ReplaceQuestion(existing), divaro::Buttons::YesNo,
                                           divaro::Icon::Exclamation) != divaro::Answer::Yes)
            return;
        // Set outside the loop below, so a Retry does not ask the question again.
        replace = true;
    }
    // Each turn is one full attempt. The loop is left on success or when the user does not choose
    // Retry.
    for (;;) {
        lblDone->setText(tr("Please wait..."));
        progress_.clearBars();
        showState(true);
        std::exception_ptr failure;
        try {
            runJoin(replace);
        } catch (const divaro::Cancelled&) {
            platform_.process().endProgram();
        } catch (...) {
            failure = std::current_exception();
        }
        // The engine may end, well or with another error, before it notices a late Cancel, so the
        // flag is tested even when no Cancelled was thrown.
        if (cancel_)
            platform_.process().endProgram();
        if (!failure) {
            done_ = true;
            lblDone->setText(tr("Done!"));
            setStatus("");
            progress_.show(true);
            QString intro = tr("The pieces were checked and joined into this file:");
            // Names are filled in only by the path with repair, so a join from several disks shows
            // the plain sentence.
            if (!rebuilt_.empty()) {
                QStringList names;
                for (const std::string& name : rebuilt_)
                    names << QString::fromStdString(divaro::NamePart(name));
                intro = tr("Rebuilt from the recovery data: %1. The pieces were checked and joined into this file:")
                            .arg(names.join(", "));
            }
            lblJoinIntro->setText(intro);
            cmdJoin->setText(tr("&Open Folder"));
            cmdCancel->setText(tr("Close"));
            showState(false);
            cmdJoin->setFocus();
            return;
        }
        const std::string text = FailureText(failure);
        setStatus("");
        progress_.show(true);
        if (platform_.dialogs().messageBox(text, divaro::Buttons::RetryCancel, divaro::Icon::Exclamation) !=
            divaro::Answer::Retry) {
            // Giving up returns to the set with the reason as introduction; the target can then be
            // changed and Join clicked again.
            lblJoinIntro->setText(QString::fromStdString(text));
            showState(false);
            return;
        }
    }
}

// Runs one attempt, with the same job either on a worker or right here. Exceptions of the job pass
// through to cmdJoin_Click, which decides between Retry and the end.
void frmJoin::runJoin(bool replace)
{
    running_ = true;
    // Resets the state on each way out, exceptions included. Being declared before the worker, it
    // is destroyed after it, so running_ stays true until the worker is gone.
    struct Done {
        frmJoin& window;
        ~Done()
        {
            window.running_ = false;
            window.worker_ = nullptr;
            window.unsetCursor();
        }
    } done{*this};
    setCursor(Qt::BusyCursor);
    // The job reads these copies, not the members, so nothing a handler does to set_ or disks_ on
    // the window's thread reaches a running join.
    const divaro::PieceSet set = *set_;
    const std::optional<divaro::DiskPieces> disks = disks_;
    const std::string target = targetPath();
    std::vector<std::string>& rebuilt = rebuilt_;
    // Drops the names of an earlier attempt, which a Retry would otherwise show again. The job
    // writes to this list, and the window reads it after runJoin has returned.
    rebuilt.clear();
    const auto job = [&](divaro::Platform& host, divaro::JoinView& view) {
        divaro::JoinEngine engine(host, view);
        divaro::JoinRequest request;
        request.targetPath = target;
        request.replace = replace;
        // Passed by address, so a click on Cancel during the join is seen by the engine on its
        // thread.
        request.cancel = &cancel_;
        // Comes first, so a target that is refused ends the attempt before any piece is repaired,
        // checked or joined.
        engine.checkTarget(set, request);
        if (disks) {
            // Asks for piece i when its turn comes, which lets the user change disks between
            // pieces. It uses host, the platform as seen from the thread the job runs on.
            request.locate = [&](std::size_t i) { return disks->locate(host, set, i); };
            engine.joinInTurn(set, request);
        } else {
            // Repair must precede the check, which would otherwise run on pieces that are still
            // damaged or missing.
            rebuilt = engine.repair(set).rebuilt;
            engine.join(set, engine.check(set), request);
        }
    };
    if (!platform_.events().fileWorkOnWorker()) {
        // Without a worker the window itself is the engine's view, and worker_ stays null.
        job(platform_, *this);
        return;
    }
    divaro::SplitWorker worker(platform_, *this);
    worker_ = &worker;
    OnWorker view(worker);
    // Returns when the job has ended, so the references captured by the lambdas, and worker and
    // view themselves, stay valid throughout.
    worker.runJob([&](divaro::Platform& host) { job(host, view); });
}

// During a join this only raises the flag; cmdJoin_Click ends the program once runJoin has come
// back. With no join running the program ends at once.
void frmJoin::cmdCancel_Click()
{
    if (running_) {
        cancel_ = true;  // the join stops at its next block and removes its file
        cmdCancel->setEnabled(false);
        return;
    }
    platform_.process().endProgram();
}

// Enter follows cmdJoin in both its roles: it starts the join, and after Done it opens the folder.
void frmJoin::keyPressEvent(QKeyEvent* event)
{
    if (!divaro::FrameKey(event, cmdJoin, cmdCancel))
        QWidget::keyPressEvent(event);
}

void frmJoin::closeEvent(QCloseEvent* event)
{
    if (running_) {
        // Closing during a join becomes a Cancel: the window has to stay until the worker has
        // stopped, since runJoin is still using it.
        event->ignore();
        cmdCancel_Click();
        return;
    }
    event->accept();
    platform_.process().endProgram();
}

// Reached from the engine directly when the join runs here, or from SplitWorker with the latest
// posted text when it runs on a worker.
void frmJoin::setStatus(const std::string& text) { progress_.setStatus(text); }

void frmJoin::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    progress_.setBar(bar, value, maximum);
}

// The cursor is not counted: a single call with false also removes the busy cursor that runJoin
// has set.
void frmJoin::setBusy(bool busy)
{
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void frmJoin::showNow() { progress_.show(true); }
