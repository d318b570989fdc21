#pragma once
// One way to run a program as a child process: arguments as given (no shell),
// in a folder, stdin from /dev/null, stdout and stderr each captured whole.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Scratch.h"

struct Ran {
    int status = -1;  // exit status; 128 + n when ended by signal n; -1 when it hung or never started
    std::string out;
    std::string err;
};

class Child {
public:
    // Starts program with args in folder (empty: this process's folder).
    Child(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder = {})
    {
        const std::string out = files_ / "out", err = files_ / "err";
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid_ > 0 && !finished_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // Waits for the end; a child still running after `limit` is killed (status -1).
    Ran finish(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        using namespace std::chrono_literals;
        Ran ran;
        if (pid_ <= 0)
            return ran;
        int raw = 0;
        bool hung = false;
        for (auto waited = 0ms; ::waitpid(pid_, &raw, WNOHANG) == 0; waited += 5ms) {
            if (waited > limit) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &raw, 0);
                hung = true;
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        finished_ = true;
        ran.status = hung ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        ran.out = ReadFile(files_ / "out");
        ran.err = ReadFile(files_ / "err");
        return ran;
    }

private:
    TempFolder files_;
    pid_t pid_ = -1;
    bool finished_ = false;
};

inline Ran RunChild(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& folder = {})
{
    return Child(program, args, folder).finish();
}

// A command line through /bin/sh.
inline Ran RunShell(const std::string& command, const std::filesystem::path& folder = {})
{
    return RunChild("/bin/sh", {"-c", command}, folder);
}
