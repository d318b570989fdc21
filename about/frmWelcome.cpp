/*
 * Builds a frameless dialog of fixed size, fills its labels and runs it modally. The constructor
 * does all the reading and layout; showModal() then emits opened() and blocks in exec(). Okay and
 * Escape both go through accept() to done(), which emits closed(). ShowAboutBox() runs this whole
 * course with a box that lives for one call.
 */
#include "frmWelcome.h"

#include <utility>

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "SplashSetting.h"
#include "VersionLine.h"
#include "platform/Platform.h"
#include "widgets/CenterForm.h"
#include "widgets/ChangeRules.h"
#include "widgets/Fonts.h"
#include "widgets/FormTable.h"

namespace {
constexpr int Border = 2;  // the raised edge standing in for the dialog frame
}  // namespace

frmWelcome::frmWelcome(divaro::Platform& platform, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    using namespace divaro::form;
    setObjectName(QStringLiteral("frmWelcome"));
    setModal(true);

    const QSize inner(Px(6015), Px(3405));
    // The border is added on both sides: 2 * 2 = 4 pixels more each way, so the area placed at (2,
    // 2) leaves the edge visible all round.
    setFixedSize(inner + QSize(2 * Border, 2 * Border));

    // Created before the area, so it lies beneath it; siblings stack in the order of their
    // creation.
    auto* edge = new QFrame(this);
    edge->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    edge->setGeometry(rect());
    auto* area = new QWidget(this);
    area->setGeometry(QRect(QPoint(Border, Border), inner));

    const divaro::VersionInfo version = platform.settings().versionInfo();
    divaro::FileStamp stamp;
    // Both the path and the stamp are read inside the try, so a RunError from either leaves the
    // stamp as it was default-made.
    try {
        stamp = platform.paths().fileStamp(platform.settings().executablePath());
    } catch (const divaro::RunError&) {
        // the line then shows the version alone
    }
    const std::string welcome =
        tr("Welcome to %1").arg(QString::fromStdString(version.productName)).toStdString();
    // Kept in a named string, like the welcome text, because the table of facts below holds
    // references and not copies.
    const std::string versionLine = VersionLine(version, stamp).toStdString();

    const QFont arial = divaro::FormFont(QStringLiteral("Arial"), 8.25);
    QFont heading = divaro::FormFont(QStringLiteral("Times New Roman"), 18);
    heading.setBold(true);
    heading.setItalic(true);
    // Build() fills these two pointers through their rows in the table; the code after it uses
    // them without a null test.
    QCheckBox* showSplash = nullptr;
    QPushButton* okay = nullptr;
    const auto centred = Qt::AlignHCenter;
    Build(area,
          {
              {Kind::Caption, "lblWelcome", 120, 120, 5895, 375, "", {}, nullptr, centred, &heading},
              {Kind::Caption, "lblDesc", 120, 480, 5895, 255, "", {}, nullptr, centred, &arial},
              {Kind::Separator, "fraLines_0", -30, 840, 7750, 30},
              {Kind::Caption, "lblTitle", 120, 1080, 5895, 255, "", {}, nullptr, Qt::AlignLeft, &arial},
              {Kind::Caption, "lblVersion", 120, 1320, 5895, 255, "", {}, nullptr, Qt::AlignLeft, &arial},
              {Kind::Caption, "lblCopyright", 120, 1920, 5895, 255, "", {}, nullptr, Qt::AlignLeft, &arial},
              {Kind::Caption, "lblTM", 120, 2160, 5895, 255, "", {}, nullptr, Qt::AlignLeft, &arial},
              {Kind::Check, "chkShowSplash", 120, 2520, 1935, 210, QT_TR_NOOP("Don't show this again."),
               showSplash, nullptr, Qt::AlignLeft, &arial},
              {Kind::Line, "Line1", 120, 2880, 5775, 15},
              {Kind::Button, "cmdCancel", 120, 3000, 1215, 315, QT_TR_NOOP("&Okay"), okay},
          });

    // The version information's own texts, not the catalog's.
    const std::pair<const char*, const std::string&> facts[] = {
        {"lblWelcome", welcome},
        {"lblDesc", version.fileDescription},
        {"lblTitle", version.title},
        {"lblVersion", versionLine},
        {"lblCopyright", version.legalCopyright},
        {"lblTM", version.legalTrademarks},
    };
    // Labels are found by object name, so a name here must match its row in the table above:
    // findChild() gives null for an unknown one, and the result is used at once.
    for (const auto& [name, text] : facts)
        area->findChild<QLabel*>(QLatin1String(name))->setText(QString::fromStdString(text));

    // Measured in this machine's font: widened when the caption would be cut.
    showSplash->resize(std::max(showSplash->width(), showSplash->sizeHint().width()), showSplash->height());
    // The choice is stored at each click, not when the box closes. The platform is held by
    // reference and must outlive the box.
    divaro::onClick(showSplash,
                    [&platform, showSplash] { StoreDontShowSplash(platform, showSplash->isChecked()); });

    // Neither the default nor an auto-default button: Return does not close the box.
    okay->setAutoDefault(false);
    okay->setDefault(false);
    connect(okay, &QPushButton::clicked, this, &QDialog::accept);
}

// The order counts: exec() returns only after the box has closed, so the owner must be shown and
// opened() emitted before it.
void frmWelcome::showModal()
{
    QWidget* owner = parentWidget();
    CenterForm(this, owner);
    if (owner)
        owner->show();
    emit opened();
    exec();
}

// QDialog sends Escape here, so the result is Accepted on this road too.
void frmWelcome::reject() { accept(); }

void frmWelcome::done(int result)
{
    // The base class hides the box and sets its result first, so whoever hears closed() finds it
    // already gone from the screen.
    QDialog::done(result);
    if (!closed_) {
        // Set before the signal, so a listener that calls done() again does not cause a second
        // closed(). It is not reset: the same object shown twice would say closed() for the first
        // time only.
        closed_ = true;
        emit closed();
    }
}

void ShowAboutBox(divaro::Platform& platform, QWidget* owner, const std::function<void()>& opened,
                  const std::function<void()>& closed)
{
    // On the stack, so the box and its connections are gone when this returns. Both connections
    // are made before showModal(), which emits the signals; neither function may be empty, as
    // calling an empty std::function throws.
    frmWelcome box(platform, owner);
    QObject::connect(&box, &frmWelcome::opened, &box, opened);
    QObject::connect(&box, &frmWelcome::closed, &box, closed);
    box.showModal();
}
