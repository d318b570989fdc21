/*
 * Turns the errno of a failed file operation into a numbered run-time error and words it for the
 * user. errorFromErrno picks the number, looking at the disk again when something was not found,
 * and then attaches the path to name. The description is translated while the error is built, so
 * an error keeps the language in force at that moment. The path stays out of what(); errorText
 * adds it on request.
 */
#include "RunError.h"

#include <sys/stat.h>
#include <cerrno>

#include "Translated.h"

namespace divaro {

namespace {

// The text returned is also what Translated() hands to the lookup, so rewording one here changes
// what is looked up.
const char* englishDescription(int number)
{
    switch (number) {
    case err::OutOfMemory:
        return DIVARO_TRANSLATE_NOOP("RunError", "Out of memory");
    case err::Internal:
        return DIVARO_TRANSLATE_NOOP("RunError", "Internal error");
    case err::BadFileName:
        return DIVARO_TRANSLATE_NOOP("RunError", "Bad file name or number");
    case err::FileNotFound:
        return DIVARO_TRANSLATE_NOOP("RunError", "File not found");
    case err::DeviceIO:
        return DIVARO_TRANSLATE_NOOP("RunError", "Device I/O error");
    case err::BadRecordLength:
        return DIVARO_TRANSLATE_NOOP("RunError", "Bad record length");
    case err::DiskFull:
        return DIVARO_TRANSLATE_NOOP("RunError", "Disk full");
    case err::InputPastEnd:
        return DIVARO_TRANSLATE_NOOP("RunError", "Input past end of file");
    case err::PermissionDenied:
        return DIVARO_TRANSLATE_NOOP("RunError", "Permission denied");
    case err::DiskNotReady:
        return DIVARO_TRANSLATE_NOOP("RunError", "Disk not ready");
    case err::PathFileAccess:
        return DIVARO_TRANSLATE_NOOP("RunError", "Path/File access error");
    case err::PathNotFound:
        return DIVARO_TRANSLATE_NOOP("RunError", "Path not found");
    default:
        return DIVARO_TRANSLATE_NOOP("RunError", "Application-defined or object-defined error");
    }
}

}  // namespace

std::string errorDescription(int number) { return Translated("RunError", englishDescription(number)); }

RunError::RunError(int number) : RunError(number, errorDescription(number)) {}

// The base is built first, from description while it is still whole; the move into description_
// comes after it.
RunError::RunError(int number, std::string description)
    : std::runtime_error(errorText(number, description)),
      number_(number),
      description_(std::move(description))
{
}

namespace {

// Whether the folder holding path exists (the current folder for a bare name).
bool parentFolderExists(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true;
    // "/data/a.iso" gives "/data". For "/a.iso" the cut would leave an empty name, so the root is
    // named outright.
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st {};
    // A plain file standing where the folder should be counts as no folder.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace {

RunError errnoError(int errnoValue, const std::string& path)
{
    switch (errnoValue) {
    case ENOENT:
        return RunError(parentFolderExists(path) ? err::FileNotFound : err::PathNotFound);
    case ENOTDIR:
        return RunError(err::PathNotFound);
    // A used-up quota and a file over the size limit are told as a full disk as well.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return RunError(err::DiskFull);
    case EACCES:
    case EPERM:
    case EROFS:
        return RunError(err::PermissionDenied);
    case EIO:
        return RunError(err::DeviceIO);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return RunError(err::DiskNotReady);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return RunError(err::BadFileName);
    default:
        return RunError(err::PathFileAccess);
    }
}

}  // namespace

std::string errorText(int number, const std::string& description)
{
    const std::string form = Translated("RunError", DIVARO_TRANSLATE_NOOP("RunError", "Error %1: %2"));
    std::string text;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // The values go straight into text and are not scanned again, so a "%1" inside a
        // description stays as it is. Another '%', also one at the very end, is copied unchanged.
        // A translation may put %2 before %1.
        if (form[i] == '%' && i + 1 < form.size() && (form[i + 1] == '1' || form[i + 1] == '2')) {
            text += form[i + 1] == '1' ? std::to_string(number) : description;
            ++i;
        } else {
            text += form[i];
        }
    }
    return text;
}

RunError errorFromErrno(int errnoValue, const std::string& path)
{
    RunError error = errnoError(errnoValue, path);
    // A path that is not found is a folder that is not there: name the folder.
    const std::string::size_type slash = path.find_last_of('/');
    // For "/data/x/a.iso" with x missing, the error names "/data/x/". A path that ends in a slash
    // is named whole.
    if (error.number() == err::PathNotFound && slash != std::string::npos && slash + 1 < path.size())
        return error.at(path.substr(0, slash + 1));
    return error.at(path);
}

std::string errorText(const RunError& error, bool withPath)
{
    std::string text = errorText(error.number(), error.description());
    if (withPath && !error.path().empty())
        text += " (" + error.path() + ")";
    return text;
}

}  // namespace divaro
