#include "SplitRecovery.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "core/JoinFileSet.h"
#include "core/JoinFormats.h"
#include "core/JoinWriting.h"
#include "core/OutputNaming.h"
#include "core/Refused.h"
#include "platform/Platform.h"

namespace divaro::recovery {

namespace {

// Heads read before they are hashed, and the threads hashing them.
constexpr std::int64_t HeadBatch = 256;
constexpr std::size_t HeadThreads = 4;

// The pieces through the platform's files, and the files written on handle 2.
class PlatformOutput : public RecoveryOutput {
public:
    PlatformOutput(Platform& platform, const std::string& base, JoinFileSet& set)
        : handles_(platform.handles()),
          files_(platform.files()),
          set_(set),
          base_(base),
          reading_(handles_.freeHandle())
    {
    }
    ~PlatformOutput() override
    {
        handles_.close(reading_);
        handles_.close(2);
    }
    void readPiece(std::int64_t n, std::int64_t offset, char* buffer, std::size_t count) override
    {
        if (n != open_) {
            handles_.close(reading_);
            open_ = 0;
            handles_.openForReading(reading_, PieceFileName(base_, n));
            open_ = n;
        }
        files_.readAt(reading_, offset + 1, buffer, count);
    }
    void create(const std::string& path) override { set_.create(2, path); }
    void write(std::int64_t position, const char* data, std::size_t count) override
    {
        files_.writeAt(2, position + 1, data, count);
    }
    void close() override { set_.close(2); }

private:
    Handles& handles_;
    Files& files_;
    JoinFileSet& set_;
    std::string base_;
    int reading_;
    std::int64_t open_ = 0;
};

}  // namespace

std::int64_t RecoverySlicesFor(std::int64_t amount, bool percent, std::int64_t pieces)
{
    if (amount <= 0 || pieces <= 0)
        return 0;
    const std::int64_t slices = percent ? (pieces * std::min<std::int64_t>(amount, 100) + 99) / 100 : amount;
    return std::min(slices, pieces);
}

std::unique_ptr<RecoveryBuilder> StartRecovery(Platform& platform, const std::string& outputBase,
                                               std::int64_t pieceSize, std::int64_t pieceCount,
                                               std::int64_t lastPieceSize, std::int64_t slices, std::size_t memory)
{
    RecoveryPlan plan;
    plan.base = outputBase;
    plan.sliceSize = SliceSizeFor(pieceSize);
    plan.recoveryCount = slices;
    plan.memory = memory;
    // The heads are read here in batches, each batch hashed on several threads.
    const auto head = static_cast<std::size_t>(HeadBytes);
    std::vector<char> batch(head * HeadBatch);
    std::vector<std::size_t> sizes(HeadBatch);
    plan.heads.resize(static_cast<std::size_t>(std::max<std::int64_t>(pieceCount, 0)));
    for (std::int64_t first = 1; first <= pieceCount; first += HeadBatch) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(HeadBatch, pieceCount - first + 1));
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t n = first + static_cast<std::int64_t>(i);
            const std::int64_t length = n == pieceCount ? lastPieceSize : pieceSize;
            sizes[i] = static_cast<std::size_t>(std::min(length, HeadBytes));
            platform.files().readAt(1, (n - 1) * pieceSize + 1, batch.data() + i * head, sizes[i]);
            plan.names.push_back(NamePart(PieceFileName(outputBase, n)));
            plan.lengths.push_back(length);
        }
        // Each of `ways` threads hashes every ways-th head; a failure is kept for this thread.
        const std::size_t ways = std::min<std::size_t>(HeadThreads, (count + 15) / 16);
        std::vector<std::exception_ptr> failures(ways);
        const auto hash = [&](std::size_t from) {
            try {
                // Whole heads 16 at a time side by side, short ones alone.
                Md5Digest digests[16];
                Md5Digest* lanes[16];
                const unsigned char* data[16];
                std::size_t index[16];
                std::size_t set = 0;
                const auto flush = [&] {
                    Md5Digest::addBlocks(lanes, data, set, head / 64);
                    for (std::size_t l = 0; l < set; ++l)
                        plan.heads[static_cast<std::size_t>(first - 1) + index[l]] = digests[l].finish();
                    set = 0;
                };
                for (std::size_t i = from; i < count; i += ways) {
                    if (sizes[i] != head) {
                        plan.heads[static_cast<std::size_t>(first - 1) + i] =
                            Md5Of(std::string_view(batch.data() + i * head, sizes[i]));
                        continue;
                    }
                    lanes[set] = &digests[set];
                    data[set] = reinterpret_cast<const unsigned char*>(batch.data() + i * head);
                    index[set++] = i;
                    if (set == 16)
                        flush();
                }
                flush();
            } catch (...) {
                failures[from] = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        try {
            for (std::size_t t = 1; t < ways; ++t)
                threads.emplace_back(hash, t);
        } catch (const std::system_error&) {
            // fewer threads: this one hashes what they leave
        }
        hash(0);
        for (std::size_t t = threads.size() + 1; t < ways; ++t)
            hash(t);
        for (auto& thread : threads)
            thread.join();
        for (const auto& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
    }
    return std::make_unique<RecoveryBuilder>(std::move(plan));
}

bool IsRecoveryFileName(const std::string& name, const std::string& base)
{
    if (!name.starts_with(base) || !name.ends_with("par2"))
        return false;
    const std::string_view rest = std::string_view(name).substr(base.size());
    if (rest == "par2")
        return true;
    // volF+C.par2
    if (!rest.starts_with("vol") || rest.size() < 3 + 3 + 5)
        return false;
    const std::string_view numbers = rest.substr(3, rest.size() - 3 - 5);
    const auto plus = numbers.find('+');
    if (plus == std::string_view::npos || plus == 0 || plus + 1 == numbers.size())
        return false;
    return std::all_of(numbers.begin(), numbers.end(), [](char c) { return c == '+' || (c >= '0' && c <= '9'); }) &&
           numbers.find('+', plus + 1) == std::string_view::npos;
}

std::vector<std::string> ExistingRecoveryFiles(Platform& platform, const std::string& outputBase)
{
    const std::string folder = FolderOf(outputBase);
    const std::string base = NamePart(outputBase);
    std::vector<std::string> found;
    if (platform.paths().fileKind(folder.empty() ? "." : folder) != FileKind::Folder)
        return found;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : platform.folders().folderNames(folder))
        if (IsNameOf(JoinFormatOf(JoinRole::Recovery), name, base))
            found.push_back(prefix + name);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace divaro::recovery

namespace divaro {

// The index and the volumes beside the pieces; straight to disks, the index alone
// (the volumes go on disks of their own after the other join files).
void WriteRecoveryJoinFiles(JoinWriting& writing)
{
    if (!writing.recoveryBuilder)
        return;
    recovery::PlatformOutput output(writing.platform, writing.outputBase, writing.files);
    if (writing.direct)
        writing.recoveryBuilder->writeIndex(output);
    else
        writing.recoveryBuilder->finish(output);
}

}  // namespace divaro
