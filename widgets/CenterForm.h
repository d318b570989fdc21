#pragma once
// Places a window in the middle of its owner, or of the screen.

class QWidget;

// Centres form over owner (a window), or over the screen when owner is null.
void CenterForm(QWidget* form, QWidget* owner = nullptr);
