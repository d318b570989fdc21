#pragma once
// Code-driven changes behave like the user's. Every Change and Click action of a
// window is connected through here, and code that changes a control goes through
// here too:
//   - a text set from code runs the box's Change action only when it differs, and
//     is never cut by the box's maximum length;
//   - an option selected from code deselects the rest of its group and runs its
//     Click action only when it was not selected before;
//   - a drive set from code runs the list's Change action only when it differs.

#include <QString>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QRadioButton;

namespace divaro {

class DriveList;

// The Change action of a text box: runs on every change of its text, by typing,
// pasting or code, also while the box is hidden.
void onChange(QLineEdit* box, std::function<void()> action);
// The Click action of an option button: runs when it becomes selected, by the
// user or by code; never when it was selected already.
void onSelect(QRadioButton* option, std::function<void()> action);
// The Click action of a command button or check box.
void onClick(QAbstractButton* button, std::function<void()> action);
// The Change action of a drive list.
void onDriveChange(DriveList* list, std::function<void()> action);

// Sets a text box's text from code.
void setText(QLineEdit* box, const QString& text);
// Selects an option button from code.
void select(QRadioButton* option);
// Sets the drive of a drive list from code.
void setDrive(DriveList* list, const QString& driveText);

}  // namespace divaro
