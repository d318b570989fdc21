// A catalog loaded through Qt's translator reaches both the texts of core (its
// message catalog) and those of the windows (tr()); without it, English.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTranslator>
#include <string>
#include <vector>

#include "app/QtCatalog.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "core/Refused.h"
#include "tests/support/FakeView.h"
#include "tests/support/MainWindow.h"
#include "wizard/pages/ProgressPage.h"

namespace {

// Sets up both ways to a translation: the translator for tr() and the catalog for core. Both are
// installed globally by address, so TearDown takes them out before the members they point to are
// destroyed.
class Catalog : public MainWindowTest {
protected:
    QTranslator translator;
    QtCatalog catalog;

    void SetUp() override
    {
        // If loading fails, nothing is installed and the test body does not run.
        ASSERT_TRUE(translator.load(QStringLiteral(DIVARO_TEST_CATALOG)));
        QCoreApplication::installTranslator(&translator);
        divaro::InstallCatalog(&catalog);
    }
    void TearDown() override
    {
        divaro::InstallCatalog(nullptr);
        QCoreApplication::removeTranslator(&translator);
    }

    // Splits 3000 bytes into pieces of 2000 and 1000 and returns the status texts in order. The
    // request is filled in by hand, so its count and last size must agree with the source size.
    std::vector<std::string> splitStatuses()
    {
        divaro::SplitRequest request;
        request.sourcePath = scratch / "data.bin";
        WriteFile(request.sourcePath, EveryByte(3000));
        request.outputBase = divaro::MakeOutputBase(request.sourcePath);
        request.pieceSize = 2000;
        request.pieceCount = 2;
        request.lastPieceSize = 1000;
        std::vector<std::string> log;
        FakeView view(log);
        divaro::SplitFile(platform, view, request);
        return view.statuses;
    }
};

TEST_F(Catalog, TranslatesTheTextsOfCoreWithTheirArguments)
{
    EXPECT_EQ(splitStatuses(),
              (std::vector<std::string>{"Datei 1 von 2.", "Datei 2 von 2.", "BAT-Datei.", ""}));
    // Only core's catalog is removed; the translator stays installed, which shows that core's
    // texts come through the catalog alone.
    divaro::InstallCatalog(nullptr);
    EXPECT_EQ(splitStatuses(), (std::vector<std::string>{"Working on file 1 of 2.", "Working on file 2 of 2.",
                                                         "Working on .BAT file.", ""}));
}

// The descriptions live below core, in platform/, and still come from the catalog:
// one of the machine's failures, and one a split asks Retry or Cancel about.
TEST_F(Catalog, TranslatesTheClassicDescriptionsOfRunErrors)
{
    // The text is made when the error is caught, so the same failure reads differently after the
    // catalog changes. If the open succeeds, "opened" makes the comparison fail.
    const auto openFailure = [&] {
        try {
            platform.handles().openForReading(platform.handles().freeHandle(), scratch / "missing.bin");
        } catch (const divaro::RunError& error) {
            return divaro::errorText(error);
        }
        return std::string("opened");
    };
    EXPECT_EQ(openFailure(), "Fehler 53: Datei nicht gefunden");

    // Both operations are covered, so the fault strikes whether the data is written or copied by
    // the platform.
    platform.beforeFileOp = [](const std::string& op, int handle, std::int64_t) {
        if ((op == "write" || op == "copy") && handle == 2)
            throw divaro::RunError(divaro::err::DiskFull);
    };
    // Cancel ends the split with an exception; a single message shows that the user was asked
    // once.
    platform.answers = {divaro::Answer::Cancel};
    EXPECT_THROW(splitStatuses(), divaro::Cancelled);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Fehler 61: Datenträger voll");

    divaro::InstallCatalog(nullptr);
    EXPECT_EQ(openFailure(), "Error 53: File not found");
}

TEST_F(Catalog, TranslatesTheTextsOfTheWindows)
{
    start();
    auto* progress = window->findChild<ProgressPage*>();
    ASSERT_NE(progress, nullptr);
    // The signal is emitted by hand, so the button changes without a split being run.
    emit progress->splitEnded();
    EXPECT_EQ(button("cmdNext")->text().toStdString(), "Neustart");
}

TEST(MessageArguments, FillEachPlaceOnceAndLeaveValuesAsTheyAre)
{
    // The second value itself holds "%1", which must not be filled in again. "%3" has no value and
    // the last "%" no digit, so both stay.
    EXPECT_EQ(divaro::Arg("%2 of %1, %3%", {"a", "b%1"}), "b%1 of a, %3%");
    EXPECT_EQ(divaro::Arg("100%", {"x"}), "100%");
}

}  // namespace
