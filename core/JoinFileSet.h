#pragma once
// The join files of one run, whole or absent: each is written under a temporary
// name beside the pieces and takes its own name only when all of them are complete.
// Until the run keeps them, a failure, a Cancel or a signal removes every one,
// temporary or renamed.

#include <string>
#include <vector>

namespace divaro {

class Platform;
class RunError;

class JoinFileSet {
public:
    // flush: each file on its medium before it is renamed, and the renames too.
    JoinFileSet(Platform& platform, std::string outputBase, bool flush);
    JoinFileSet(const JoinFileSet&) = delete;
    JoinFileSet& operator=(const JoinFileSet&) = delete;
    ~JoinFileSet();  // removes every file not kept

    // A new, empty file on handle that becomes `name` at commit; a file made for
    // that name before (an earlier attempt) is removed.
    void create(int handle, const std::string& name);
    // Closes the file on handle, first checking it is still the one made and,
    // when flushing, putting it on its medium. Throws RunError or SplitBroken.
    void close(int handle);
    // A closed file made elsewhere (the manifest, written as the pieces were) becomes
    // `name` at commit. The set never removes it: a discard gives it back its temporary
    // name, for its maker to offer again or remove.
    void adopt(const std::string& temporary, const std::string& name);
    // Every closed file under its own name, in the order made.
    void commit();
    // The run ended well: the files stay.
    void keep();
    // Removes every file of the set now; failures are ignored.
    void discard() noexcept;
    // A failure at a temporary name of the set names the file it becomes instead.
    void name(RunError& error) const;

private:
    struct File {
        std::string name;
        std::string temporary;
        int slot = -1;  // held for removal at an abrupt end
        int handle = 0;
        bool closed = false;
        bool renamed = false;
        bool adopted = false;
    };
    File* fileOn(int handle);
    void forget(File& file) noexcept;

    Platform& platform_;
    std::string outputBase_;
    bool flush_;
    std::vector<File> files_;
    int made_ = 0;
};

}  // namespace divaro
