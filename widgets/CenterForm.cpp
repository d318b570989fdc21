// Places a window in the middle of its owner, or of the screen.

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "CenterForm.h"

void CenterForm(QWidget* form, QWidget* owner)
{
    QRect area;
    if (!owner) {
        QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    } else if (owner->isWindow()) {
        area = owner->frameGeometry();
    } else {
        return;  // only a window or the screen can own the position
    }
    const QSize size = form->frameGeometry().size();
    form->move(area.left() + (area.width() - size.width()) / 2,
               area.top() + (area.height() - size.height()) / 2);
}
