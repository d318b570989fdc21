/*
 * Provides the windowed program's message boxes, file pickers and disk mounting, and joins them
 * with the machine's services in one platform object. The message box turns a button set and an
 * icon into a modal Qt box and the pressed button back into an Answer. Mounting and unmounting
 * scan the drives afresh on each call and pass the volumes found to UDisks2. The pickers turn an
 * empty file name into nullopt, which callers read as cancelled.
 */
#include "QtPlatform.h"

#include <QCoreApplication>
#include "UDisksMount.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "platform/Version.h"

namespace divaro {

namespace {


// CR LF and lone CR break the line; Qt wants LF.
QString shownText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // The pair goes first: were lone CRs replaced before it, "a\r\nb" would become two line breaks
    // instead of one.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace

// The base class is built before the members, so it receives references to objects that are not
// constructed yet. It may keep them but must not call through them in its constructor. files_
// serves both as the handles and as the files.
QtPlatform::QtPlatform(std::string commandLine)
    : ScreenPlatform(files_, files_, paths_, folders_, dialogs_, disks_, settings_, process_, events_,
                     pickers_),
      process_(std::move(commandLine))
{
}

std::string QtDisks::mountDisk(const std::string& id)
{
    const DriveScan scan;
    // Without a medium UDisks2 is not asked at all, and the empty string tells the caller that
    // nothing was mounted.
    if (!scan.hasMedium(id))
        return {};
    return MountThroughUDisks(scan.volumesOf(id));
}

bool QtDisks::unmountDisk(const std::string& id)
{
    const DriveScan scan;
    return UnmountThroughUDisks(scan.volumesOf(id));
}

Answer QtDialogs::messageBox(const std::string& text, Buttons buttons, Icon icon)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromUtf8(version::ProductName));
    box.setWindowModality(Qt::ApplicationModal);
    // Qt would otherwise guess the format, and a message holding something like a tag would be
    // shown as markup instead of as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(shownText(text));
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    // Each set names the button for Enter and the one for Escape. Escape takes the declining
    // button where the set has one, and Ok where it is the only button.
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Retry);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        // A question that replaces files: Enter alone keeps them.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    box.exec();
    QAbstractButton* pressed = box.clickedButton();
    if (pressed == box.button(QMessageBox::Ok))
        return Answer::Ok;
    if (pressed == box.button(QMessageBox::Retry))
        return Answer::Retry;
    if (pressed == box.button(QMessageBox::Cancel))
        return Answer::Cancel;
    if (pressed == box.button(QMessageBox::Yes))
        return Answer::Yes;
    if (buttons == Buttons::YesNo)
        return Answer::No;
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

std::optional<std::string> QtPickers::openPicker(QWidget* owner)
{
    QString name = QFileDialog::getOpenFileName(owner, QCoreApplication::translate("QtPlatform", "Open"),
                                                QDir::homePath(),
                                                QCoreApplication::translate("QtPlatform", "All Files (*)"));
    name = name.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

void QtPickers::showFolder(const std::string& folder)
{
    // fromLocalFile takes the path literally, so a # or ? in a folder name is not read as part of
    // the URL's syntax. A failure to open is not reported to the caller.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

std::optional<std::string> QtPickers::savePicker(QWidget* owner)
{
    QString start = QDir::homePath();
    // Ends when the user cancels or names a file that is new or writable. An existing writable
    // file is returned without a question about replacing it, because the dialog's own is switched
    // off; a caller that wants one must ask it.
    for (;;) {
        QString name =
            QFileDialog::getSaveFileName(owner, QCoreApplication::translate("QtPlatform", "Save"), start,
                                         QCoreApplication::translate("QtPlatform", "All Files (*)"), nullptr,
                                         QFileDialog::DontConfirmOverwrite);
        name = name.trimmed();
        if (name.isEmpty())
            return std::nullopt;
        QFileInfo info(name);
        if (!info.exists() || info.isWritable())
            return name.toStdString();
        start = name;  // a read-only file: ask again
    }
}

}  // namespace divaro
