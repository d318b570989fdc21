#pragma once
// The main window over the scripted platform, driven as a user drives it.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "core/SplitJob.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/Scratch.h"
#include "tests/support/TestApp.h"
#include "wizard/frmMain.h"

class WizardTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    divaro::ScriptedPlatform platform;
    divaro::SplitJob job;
    std::unique_ptr<frmMain> window;

    WizardTest() { TestApp(); }

    void start()
    {
        window = std::make_unique<frmMain>(platform, job);
        window->load();
    }

    std::string folder;  // where this case's files live

    // Starts a fresh folder for the next case of a table.
    void useFolder(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        folder = (dir.path() + "/" + name).toStdString();
    }

    std::string path(const std::string& name) const
    {
        return (folder.empty() ? dir.path().toStdString() : folder) + "/" + name;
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

    template <typename T>
    T* get(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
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
};
