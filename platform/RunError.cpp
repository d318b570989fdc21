#include "RunError.h"

#include <sys/stat.h>
#include <cerrno>

namespace divaro {

std::string errorDescription(int number)
{
    switch (number) {
    case err::OutOfMemory:
        return "Out of memory";
    case err::Internal:
        return "Internal error";
    case err::BadFileName:
        return "Bad file name or number";
    case err::FileNotFound:
        return "File not found";
    case err::DeviceIO:
        return "Device I/O error";
    case err::BadRecordLength:
        return "Bad record length";
    case err::DiskFull:
        return "Disk full";
    case err::InputPastEnd:
        return "Input past end of file";
    case err::PermissionDenied:
        return "Permission denied";
    case err::DiskNotReady:
        return "Disk not ready";
    case err::PathFileAccess:
        return "Path/File access error";
    case err::PathNotFound:
        return "Path not found";
    default:
        return "Application-defined or object-defined error";
    }
}

RunError::RunError(int number) : RunError(number, errorDescription(number)) {}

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
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st {};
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
    return "Error " + std::to_string(number) + ": " + description;
}

RunError errorFromErrno(int errnoValue, const std::string& path)
{
    RunError error = errnoError(errnoValue, path);
    // A path that is not found is a folder that is not there: name the folder.
    const std::string::size_type slash = path.find_last_of('/');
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
