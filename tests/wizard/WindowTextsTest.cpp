// Every text of the windows comes from the catalog, looked up in the context of
// the class that wrote it: a translator that marks each text it is asked for
// shows which went through it, and under which name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>

#include "about/frmWelcome.h"
#include "launch/frmDnDST.h"
#include "tests/support/MainWindow.h"
#include "tests/support/WhenModal.h"

namespace {

class MarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(source);
    }
};

class WindowTexts : public MainWindowTest {
protected:
    MarkingTranslator marker;
    void SetUp() override { QCoreApplication::installTranslator(&marker); }
    void TearDown() override { QCoreApplication::removeTranslator(&marker); }
};

QString Text(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return w ? w->windowTitle() : QStringLiteral("(none)");
}

}  // namespace

TEST_F(WindowTexts, FormCaptionsAndCodeTextsAreLookedUpUnderTheirClass)
{
    start();
    frmWelcome about(platform, window.get());
    frmDnDST launch(platform, job, window.get());
    struct Case {
        QWidget* form;
        const char* name;
        QString expected;
    } cases[] = {
        {window.get(), "cmdAbout", "frmMain|&About"},
        {window.get(), "lblDisplay_9", "FileNamePage|Filename:"},
        {window.get(), "optDOS", "RecombinePage|MS-DOS 5.0 or higher."},
        {window.get(), "lblDisplay_8", "PieceSizePage|files will be made."},
        {&about, "chkShowSplash", "frmWelcome|Don't show this again."},  // a table on a plain area
        {&about, "lblWelcome", "frmWelcome|Welcome to Divaro 2.0"},      // translated once, not again
        {&about, "lblTitle", "Divaro"},                                  // the version information's own
        {&launch, "optCustom", "frmDnDST|Custom."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(child<QWidget>(c.form, c.name)), c.expected);
    }
    EXPECT_EQ(launch.windowTitle(), "frmDnDST|Drag and Drop \\ Send To");

    // Texts set as the wizard walks: the table's captions and the pages' own.
    click("cmdNext");
    EXPECT_EQ(button("cmdNext")->text(), "frmMain|&Next >");
}
