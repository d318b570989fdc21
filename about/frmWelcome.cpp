#include "frmWelcome.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "SplashSetting.h"
#include "VersionLine.h"
#include "widgets/ChangeRules.h"
#include "widgets/Fonts.h"
#include "platform/Platform.h"
#include "wizard/frmMain.h"

namespace {

constexpr int Border = 2;  // the raised edge standing in for the dialog frame

int px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }
QRect at(int left, int top, int width, int height) { return QRect(px(left), px(top), px(width), px(height)); }

QFont arial() { return divaro::FormFont(QStringLiteral("Arial"), 8.25); }

QLabel* label(QWidget* parent, const char* name, const QRect& geometry, Qt::Alignment alignment,
              const QString& text)
{
    auto* box = new QLabel(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setFont(arial());
    box->setAlignment(alignment | Qt::AlignVCenter);
    box->setTextFormat(Qt::PlainText);
    return box;
}

}  // namespace

frmWelcome::frmWelcome(frmMain& main) : QDialog(&main, Qt::Dialog | Qt::FramelessWindowHint), main_(main)
{
    setObjectName(QStringLiteral("frmWelcome"));
    setModal(true);

    const QSize inner(px(6015), px(3405));
    setFixedSize(inner + QSize(2 * Border, 2 * Border));

    auto* edge = new QFrame(this);
    edge->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    edge->setGeometry(rect());
    auto* area = new QWidget(this);
    area->setGeometry(QRect(QPoint(Border, Border), inner));

    divaro::Platform& platform = main.platform();
    const divaro::VersionInfo version = platform.versionInfo();

    auto* welcome = label(area, "lblWelcome", at(120, 120, 5895, 375), Qt::AlignHCenter,
                          QStringLiteral("Welcome to ") + QString::fromStdString(version.productName));
    QFont heading = divaro::FormFont(QStringLiteral("Times New Roman"), 18);
    heading.setBold(true);
    heading.setItalic(true);
    welcome->setFont(heading);

    label(area, "lblDesc", at(120, 480, 5895, 255), Qt::AlignHCenter,
          QString::fromStdString(version.fileDescription));

    auto* rule = new QFrame(area);
    rule->setObjectName(QStringLiteral("fraLines_0"));
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    rule->setGeometry(at(-30, 840, 7750, 30));

    label(area, "lblTitle", at(120, 1080, 5895, 255), Qt::AlignLeft, QString::fromStdString(version.title));
    divaro::FileStamp stamp;
    try {
        stamp = platform.fileStamp(platform.executablePath());
    } catch (const divaro::RunError&) {
        // the line then shows the version alone
    }
    label(area, "lblVersion", at(120, 1320, 5895, 255), Qt::AlignLeft, VersionLine(version, stamp));
    label(area, "lblCopyright", at(120, 1920, 5895, 255), Qt::AlignLeft,
          QString::fromStdString(version.legalCopyright));
    label(area, "lblTM", at(120, 2160, 5895, 255), Qt::AlignLeft,
          QString::fromStdString(version.legalTrademarks));

    auto* showSplash = new QCheckBox(QStringLiteral("Don't show this again."), area);
    showSplash->setObjectName(QStringLiteral("chkShowSplash"));
    showSplash->setFont(arial());
    showSplash->setGeometry(at(120, 2520, 1935, 210));
    // Measured in this machine's font: widened when the caption would be cut.
    showSplash->resize(std::max(showSplash->width(), showSplash->sizeHint().width()), showSplash->height());
    divaro::onClick(showSplash,
                    [&platform, showSplash] { StoreDontShowSplash(platform, showSplash->isChecked()); });

    auto* line = new QFrame(area);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line->setGeometry(QRect(QPoint(px(120), px(2880)), QPoint(px(5880), px(2880))));

    auto* okay = new QPushButton(QStringLiteral("&Okay"), area);
    okay->setObjectName(QStringLiteral("cmdCancel"));
    okay->setGeometry(at(120, 3000, 1215, 315));
    okay->setDefault(false);
    connect(okay, &QPushButton::clicked, this, &QDialog::accept);

    CenterForm(this, &main);
    main.show();
    main.aboutOpened();
}

void frmWelcome::reject() { accept(); }

void frmWelcome::done(int result)
{
    QDialog::done(result);
    if (!closed_) {
        closed_ = true;
        main_.aboutClosed();
    }
}

void ShowAboutBox(frmMain& main)
{
    frmWelcome box(main);
    box.exec();
}
