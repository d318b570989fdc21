#pragma once
// The main window over the scripted platform, in a scratch folder of its own:
// started bare (the wizard alone) or as the program assembles it (About box,
// splash setting, launch branch), and driven as a user drives it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "app/Startup.h"
#include "core/SplitJob.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TestApp.h"
#include "wizard/frmMain.h"

struct MainWindow {
    TempFolder scratch;
    divaro::ScriptedPlatform platform;
    divaro::SplitJob job;
    std::unique_ptr<frmMain> window;

    MainWindow()
    {
        TestApp();
        UseFormFace();
        platform.version.productName = "Divaro 2.0";
        platform.version.fileDescription = "Splits a file into numbered pieces";
        platform.version.title = "Divaro";
        platform.version.major = 2;
        platform.version.revision = 1;
    }
    // Windows left open by an ended run must not outlive the test.
    ~MainWindow() { window.reset(); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // A fresh window with no About box and no launch branch: the wizard alone.
    frmMain& start()
    {
        window = std::make_unique<frmMain>(platform, job);
        window->load();
        return *window;
    }
    // A fresh window, started as the program starts it.
    frmMain& startProgram()
    {
        window = std::make_unique<frmMain>(platform, job);
        WireUp(*window, platform);
        window->load();
        return *window;
    }
    void noSplash() { platform.settings["Current Version/ShowSplash"] = "False"; }

    // A control of the main window itself, not of a dialog over it; null when none.
    template <typename T>
    T* find(const char* name) const
    {
        for (T* found : window->findChildren<T*>(QString::fromLatin1(name)))
            if (found->window() == window.get())
                return found;
        return nullptr;
    }
    // The same, failing the test when there is none.
    template <typename T>
    T* get(const char* name) const
    {
        T* found = find<T>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* box(const char* name) const { return get<QLineEdit>(name); }
    QLabel* label(const char* name) const { return get<QLabel>(name); }
    QPushButton* button(const char* name) const { return get<QPushButton>(name); }
    QRadioButton* option(const char* name) const { return get<QRadioButton>(name); }

    void click(const char* name) { QTest::mouseClick(get<QWidget>(name), Qt::LeftButton); }
    // Replaces the box's text by typing, as a user selects all and types over it.
    void typeInto(const char* name, const QString& text)
    {
        QLineEdit* b = box(name);
        QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(b, Qt::Key_Backspace);
        QTest::keyClicks(b, text);
    }

    // The one page on view.
    QString page() const
    {
        QString shown;
        for (const char* name : {"picWelcome", "picFTSName", "picFTSOptions", "picFTSScript",
                                 "picRecombining", "picFinish", "picDONE"})
            if (get<QWidget>(name)->isVisible())
                shown += (shown.isEmpty() ? "" : "+") + QString::fromLatin1(name);
        return shown;
    }

    // Welcome -> file name -> piece size, with this source typed in.
    void toPieceSize(const std::string& source)
    {
        click("cmdNext");
        typeInto("txtFTSName", QString::fromStdString(source));
        click("cmdNext");
    }
    // On to the summary with the proposed name and the floppy size.
    void toSummary(const std::string& source)
    {
        toPieceSize(source);
        for (int step = 3; step <= 5; ++step)
            click("cmdNext");
    }

    // Files of a case live in `folder`, the scratch folder unless a table case
    // started one of its own.
    std::string folder;
    void useFolder(const QString& name)
    {
        folder = scratch / name.toStdString();
        QDir().mkpath(QString::fromStdString(folder));
    }
    std::string path(const std::string& name) const
    {
        return (folder.empty() ? scratch.path.string() : folder) + "/" + name;
    }
    // A source whose bytes tell their position, so a misplaced chunk shows.
    std::string makeSource(const std::string& name, std::int64_t size) const
    {
        WriteFile(path(name), EveryByte(size_t(size)));
        return path(name);
    }
    QStringList files() const
    {
        return QDir(QString::fromStdString(path(""))).entryList(QDir::Files, QDir::Name);
    }
};

class MainWindowTest : public ::testing::Test, public MainWindow {};
