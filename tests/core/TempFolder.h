/*
 * Gives a test a folder of its own that lives as long as the TempFolder object, and helpers that
 * fill and read files as raw bytes. Paths made with the slash operator are plain strings, ready
 * for the helpers and for the code under test. EveryByte supplies content in which misplaced or
 * missing bytes show.
 */
#pragma once
// A fresh folder under /tmp for one test, removed afterwards, and file helpers.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct TempFolder {
    std::filesystem::path path;

    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "divaro-core-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer and not a
        // constant string.
        path = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// length bytes cycling through every byte value.
inline std::string EveryByte(std::size_t length)
{
    std::string bytes(length, '\0');
    // As 7 and 256 share no factor, each full run of 256 bytes holds every value once. The term i
    // / 256 shifts each run by one, so neighbouring runs differ: byte 0 is 0 and byte 256 is 1793
    // % 256 = 1.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}
