#pragma once
// Failures of file and path operations, carried as the classic run-time error
// numbers and descriptions (in the user's language, Translated.h).

#include <stdexcept>
#include <string>
#include <utility>

namespace divaro {

namespace err {
constexpr int OutOfMemory = 7;        // "Out of memory"
constexpr int Internal = 51;          // "Internal error"
constexpr int BadFileName = 52;       // "Bad file name or number"
constexpr int FileNotFound = 53;      // "File not found"
constexpr int DeviceIO = 57;          // "Device I/O error"
constexpr int BadRecordLength = 59;   // "Bad record length"
constexpr int DiskFull = 61;          // "Disk full"
constexpr int InputPastEnd = 62;      // "Input past end of file"
constexpr int PermissionDenied = 70;  // "Permission denied"
constexpr int DiskNotReady = 71;      // "Disk not ready"
constexpr int PathFileAccess = 75;    // "Path/File access error"
constexpr int PathNotFound = 76;      // "Path not found"
}  // namespace err

// The description of a run-time error number.
std::string errorDescription(int number);

class RunError : public std::runtime_error {
public:
    explicit RunError(int number);
    RunError(int number, std::string description);
    int number() const { return number_; }
    const std::string& description() const { return description_; }
    // The file or folder the failure concerns; empty when unknown.
    const std::string& path() const { return path_; }
    RunError& at(std::string path)
    {
        path_ = std::move(path);
        return *this;
    }

private:
    int number_;
    std::string description_;
    std::string path_;
};

// Maps an errno of an operation on path to its run-time error. ENOENT is 76 when a
// folder of the path does not exist, 53 when only the file itself is missing.
RunError errorFromErrno(int errnoValue, const std::string& path);

// "Error " + number + ": " + description: how every failure is named to the user;
// with withPath the path in brackets beside it.
std::string errorText(int number, const std::string& description);
std::string errorText(const RunError& error, bool withPath = false);

}  // namespace divaro
