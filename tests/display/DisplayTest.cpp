// The wizard on a real display server: run by on_display.sh under Xvfb and
// under a headless Wayland compositor, and under offscreen with the rest.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "tests/support/MainWindow.h"
#include "tests/support/WhenModal.h"

namespace {

// Starts the wizard on the display server of the environment and checks what Qt reports for its
// windows: platform name, exposure, size, title, position and modality. A server shows windows in
// its own time, so the window tests wait up to 10 seconds for exposure before they compare
// anything. Position is compared only where PlacesWindows() holds.
std::string PlatformName() { return QGuiApplication::platformName().toStdString(); }

// Wayland leaves the placement of windows to the compositor.
bool PlacesWindows() { return QGuiApplication::platformName() != QLatin1String("wayland"); }

TEST(OnThisDisplay, QtChoseThePlatformOfTheServer)
{
    // Comes first because Qt has no platform name to report until a QGuiApplication exists.
    TestApp();
    const QByteArray expected = qgetenv("DIVARO_DISPLAY_PLATFORM");
    if (expected.isEmpty())
        GTEST_SKIP() << "not started by on_display.sh";
    EXPECT_EQ(PlatformName(), expected.toStdString());
}

TEST(OnThisDisplay, TheWizardAppearsWithItsFormSizeAndTitle)
{
    MainWindow program;
    program.noSplash();
    frmMain& window = program.start();

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000)) << "no window on " << PlatformName();
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->isExposed());
    EXPECT_EQ(handle->size(), window.size()) << PlatformName();
    EXPECT_EQ(handle->title(), window.windowTitle());
    EXPECT_FALSE(window.windowTitle().isEmpty());
    if (PlacesWindows()) {
        const QRect screen = window.screen()->availableGeometry();
        // QRect::center() rounds to whole pixels, so a centred frame can come out slightly off;
        // each axis may differ by 2.
        EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 2) << PlatformName();
        EXPECT_LE(std::abs(window.frameGeometry().center().y() - screen.center().y()), 2) << PlatformName();
    }
}

TEST(OnThisDisplay, TheAboutBoxAppearsModalOverTheWizardAndGivesItBack)
{
    MainWindow program;
    // Stays false if the box never appears, so the test cannot pass without its inner checks
    // having run.
    bool checked = false;
    // Has to be in place before startProgram(), during which the box is expected.
    WhenModal about("frmWelcome", [&](QWidget* box) {
        checked = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box, 10000)) << "no About box on " << PlatformName();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(program.window.get(), 10000));
        ASSERT_NE(box->windowHandle(), nullptr);
        // The compositor or window manager keeps a dialog over its parent.
        EXPECT_EQ(box->windowHandle()->transientParent(), program.window->windowHandle()) << PlatformName();
        EXPECT_EQ(box->windowHandle()->modality(), Qt::ApplicationModal);
        EXPECT_FALSE(program.button("cmdNext")->isEnabled());
        if (PlacesWindows()) {
            const QPoint centre = program.window->frameGeometry().center();
            // The limit is on both axes together: 2 across and 2 down passes, 3 and 2 fails.
            EXPECT_LE((box->frameGeometry().center() - centre).manhattanLength(), 4) << PlatformName();
        }
        child<QPushButton>(box, "cmdCancel")->click();
    });
    program.startProgram();

    EXPECT_TRUE(checked) << "the About box did not show on " << PlatformName();
    EXPECT_TRUE(program.window->windowHandle()->isExposed());
    EXPECT_TRUE(program.button("cmdNext")->isEnabled());
}

}  // namespace
