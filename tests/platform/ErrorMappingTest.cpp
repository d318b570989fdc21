/*
 * Pins the translation of errno values into classic run-time error numbers and texts by
 * errorFromErrno and errorText. A parameterised test runs the table of plain cases, and a second
 * test covers ENOENT, whose number also depends on whether the folder in the path exists.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/RunError.h"
#include "tests/support/Scratch.h"

namespace divaro {
namespace {

struct ErrnoCase {
    int errnoValue;
    int number;
    const char* description;
};

void PrintTo(const ErrnoCase& c, std::ostream* os)
{
    // This GNU function returns null for a value it doesn't know; the number is printed then.
    const char* name = ::strerrorname_np(c.errnoValue);
    *os << (name ? name : std::to_string(c.errnoValue)) << " is " << c.number;
}

class ErrnoMapping : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, GivesTheClassicNumberAndDescription)
{
    TempFolder dir;
    const ErrnoCase& c = GetParam();
    // The name lies in an existing folder, which the ENOENT row needs: with a missing folder it
    // would give 76 instead of 53.
    RunError e = errorFromErrno(c.errnoValue, dir / "name");
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.description(), c.description);
    EXPECT_EQ(errorText(e), "Error " + std::to_string(c.number) + ": " + c.description);
}

// Several causes share one number, for instance ENOSPC, EDQUOT and EFBIG all give 61, so the
// original errno can't be recovered from it.
INSTANTIATE_TEST_SUITE_P(
    Errno, ErrnoMapping,
    ::testing::Values(
        ErrnoCase{ENOENT, 53, "File not found"}, ErrnoCase{ENOTDIR, 76, "Path not found"},
        ErrnoCase{ENOSPC, 61, "Disk full"}, ErrnoCase{EDQUOT, 61, "Disk full"},
        ErrnoCase{EFBIG, 61, "Disk full"}, ErrnoCase{EACCES, 70, "Permission denied"},
        ErrnoCase{EPERM, 70, "Permission denied"}, ErrnoCase{EROFS, 70, "Permission denied"},
        ErrnoCase{EIO, 57, "Device I/O error"}, ErrnoCase{ENXIO, 71, "Disk not ready"},
        ErrnoCase{ENODEV, 71, "Disk not ready"}, ErrnoCase{ENOMEDIUM, 71, "Disk not ready"},
        ErrnoCase{ENAMETOOLONG, 52, "Bad file name or number"},
        ErrnoCase{EINVAL, 52, "Bad file name or number"}, ErrnoCase{EILSEQ, 52, "Bad file name or number"},
        ErrnoCase{EISDIR, 75, "Path/File access error"}, ErrnoCase{EBUSY, 75, "Path/File access error"},
        ErrnoCase{ETXTBSY, 75, "Path/File access error"}, ErrnoCase{EEXIST, 75, "Path/File access error"},
        ErrnoCase{EMFILE, 75, "Path/File access error"}));

TEST(ErrnoMapping, MissingFileIs53OnlyWhenItsFolderExists)
{
    TempFolder dir;
    // A missing parent turns 53 into 76 at any depth. The bare name has no folder part and counts
    // as lying in the current folder, which exists.
    struct {
        std::string path;
        int number;
    } cases[] = {
        {dir / "missing.bin", 53},
        {dir / "gone/missing.bin", 76},
        {dir / "gone/deeper/missing.bin", 76},
        {"missing-in-current-folder.bin", 53},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorFromErrno(ENOENT, c.path).number(), c.number) << c.path;
}

}  // namespace
}  // namespace divaro
