/*
 * Turns a table of control rows into live widgets. Build walks the rows in order: it looks up the
 * parent by object name, has make create the widget for the row's kind, then names, places and
 * binds it, and records it so that a later row can use it as parent. The record lasts only for the
 * call; afterwards the Qt parents own the widgets.
 */
#include "FormTable.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QtGlobal>

#include "BlankWrapLabel.h"

namespace divaro::form {

// No whole number of twips falls halfway between two pixels, so the rounding has no ties: 1060
// gives 70.67 and so 71.
int Px(int twips) { return qRound(twips / 15.0); }

QRect Twips(int left, int top, int width, int height)
{
    // Position and size are rounded apart, so a right edge can be a pixel off the rounded sum:
    // left 1400 and width 1340 give 93 + 89 = 182, while 2740 twips give 183.
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

namespace {

// The class whose code wrote the table: the form's own, or that of the nearest
// owner with a class of its own (a plain area inside a dialog).
const char* TranslationContext(const QObject* form)
{
    for (const QObject* o = form; o; o = o->parent())
        if (o->metaObject() != &QWidget::staticMetaObject)
            return o->metaObject()->className();
    return "";
}

QWidget* make(const Control& c, QWidget* parent, const Maker& custom, const char* context)
{
    // The first character is read here, so a row may leave its text empty but not null; an empty
    // one skips the lookup.
    const QString text = *c.text ? QCoreApplication::translate(context, c.text) : QString();
    switch (c.kind) {
    case Kind::Label: {
        auto* l = new BlankWrapLabel(text, parent);
        l->setAlignment(c.align | Qt::AlignTop);
        return l;
    }
    case Kind::Caption: {
        auto* l = new QLabel(text, parent);
        l->setAlignment(c.align | Qt::AlignVCenter);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case Kind::Number: {
        auto* l = new QLabel(parent);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMargin(1);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case Kind::ReadOnly: {
        auto* e = new QLineEdit(parent);
        e->setReadOnly(true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        e->setPalette(p);
        return e;
    }
    case Kind::Text:
        return new QLineEdit(parent);
    case Kind::Button: {
        auto* b = new QPushButton(text, parent);
        b->setAutoDefault(true);  // Enter clicks the button that has the focus
        return b;
    }
    case Kind::Check:
        return new QCheckBox(text, parent);
    case Kind::Option:
        return new QRadioButton(text, parent);
    case Kind::Group:
        return new QGroupBox(text, parent);
    case Kind::Separator:
    case Kind::Line: {
        auto* f = new QFrame(parent);
        f->setFrameStyle(QFrame::HLine | (c.kind == Kind::Line ? QFrame::Plain : QFrame::Sunken));
        return f;
    }
    case Kind::Progress: {
        auto* b = new QProgressBar(parent);
        b->setRange(0, 100);
        b->setValue(0);
        b->setTextVisible(false);
        return b;
    }
    case Kind::Custom:
        // Without a maker the null goes back to Build, which stops there.
        return custom ? custom(c, parent) : nullptr;
    }
    return nullptr;
}

}  // namespace

void Build(QWidget* form, std::initializer_list<Control> table, const Maker& custom)
{
    QHash<QString, QWidget*> made;
    const char* context = TranslationContext(form);
    for (const Control& c : table) {
        QWidget* parent = form;
        if (c.parent) {
            parent = made.value(QString::fromLatin1(c.parent));
            if (!parent)
                qFatal("%s: %s has no parent %s", qPrintable(form->objectName()), c.name, c.parent);
        }
        QWidget* w = make(c, parent, custom, context);
        if (!w)
            qFatal("%s: nothing made for %s", qPrintable(form->objectName()), c.name);
        w->setObjectName(QString::fromLatin1(c.name));
        if (c.font)
            w->setFont(*c.font);
        QRect box = Twips(c.left, c.top, c.width, c.height);
        if (c.kind == Kind::Option) {
            // Some options are lower than the style's round indicator: grow them about
            // their middle so the circle is not cut.
            const int need = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w);
            // Needing 16, a 13 px box moves its top up 1 and its bottom down 2; adding 1 before
            // the second halving gives the odd pixel to the bottom.
            if (box.height() < need)
                box.adjust(0, -(need - box.height()) / 2, 0, (need - box.height() + 1) / 2);
        }
        w->setGeometry(box);
        // An empty binding passes. On a type mismatch the member has been set to null by then.
        if (!c.bind.bind(w))
            qFatal("%s: %s is not of its member's type", qPrintable(form->objectName()), c.name);
        // Keyed by name: a second row of the same name would replace the first as parent for the
        // rows after it.
        made.insert(w->objectName(), w);
    }
}

}  // namespace divaro::form
