/*
 * Prepares the recovery data of a split and connects the builder to the platform's files.
 * StartRecovery names and measures the pieces, hashes the start of each from the source on handle
 * 1, and hands that plan to a RecoveryBuilder. WriteRecoveryJoinFiles later lets the builder write
 * through PlatformOutput, which reads the finished pieces back on a spare handle and writes on
 * handle 2. All platform reads stay on the calling thread; the worker threads touch only memory.
 */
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
constexpr std::size_t HeadBatch = 64;
// A full batch of 64 heads divides into four sets of 16, one for each thread.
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
        // This runs when an exception unwinds too, so neither the piece being read nor an
        // unfinished output keeps its handle.
        handles_.close(reading_);
        handles_.close(2);
    }
    void readPiece(std::int64_t n, std::int64_t offset, char* buffer, std::size_t count) override
    {
        // The last piece stays open, so consecutive reads of one piece open it once. open_ is
        // zeroed before the new open: if that throws, the next call opens again instead of reading
        // from a closed handle.
        if (n != open_) {
            handles_.close(reading_);
            open_ = 0;
            handles_.openForReading(reading_, PieceFileName(base_, n));
            open_ = n;
        }
        // Offsets here count from 0 while the platform's positions count from 1.
        files_.readAt(reading_, offset + 1, buffer, count);
    }
    void create(const std::string& path) override { set_.create(2, path); }
    void write(std::int64_t position, const char* data, std::size_t count) override
    {
        files_.writeAt(2, position + 1, data, count);
    }
    void close() override { set_.close(2); }

private:
    // Must stay declared before reading_, whose initial value is asked of it.
    Handles& handles_;
    Files& files_;
    JoinFileSet& set_;
    std::string base_;
    int reading_;
    // The number of the piece open on reading_; pieces count from 1, so 0 means none.
    std::int64_t open_ = 0;
};

}  // namespace

std::int64_t RecoverySlicesFor(std::int64_t amount, bool percent, std::int64_t pieces)
{
    if (amount <= 0 || pieces <= 0)
        return 0;
    // Adding 99 rounds a percentage up: 10% of 25 pieces is (250 + 99) / 100 = 3. The cap at 100
    // applies to percentages, and the last line limits a plain count.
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
    // The heads are read here (the platform's files on this thread only), a batch at a
    // time into one of two buffers, while threads hash the batch read before.
    const auto head = static_cast<std::size_t>(HeadBytes);
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(pieceCount, 0));
    // Sized before any thread starts, because the threads write their elements in place and the
    // vector must not move under them.
    plan.heads.resize(count);
    for (std::int64_t n = 1; n <= pieceCount; ++n) {
        plan.names.push_back(NamePart(PieceFileName(outputBase, n)));
        plan.lengths.push_back(n == pieceCount ? lastPieceSize : pieceSize);
    }
    struct Batch {
        std::vector<char> bytes;
        std::vector<std::thread> threads;
        std::vector<std::exception_ptr> failures;
        // Waits for the threads hashing this batch, rethrowing the first failure.
        void join()
        {
            for (auto& thread : threads)
                thread.join();
            // Cleared before a failure is rethrown, so that Joined does not join the same threads
            // twice.
            threads.clear();
            for (const auto& failure : failures)
                if (failure)
                    std::rethrow_exception(failure);
            failures.clear();
        }
    };
    Batch batches[2];
    // Declared after the batches and so destroyed first: the threads end before their buffers go,
    // and no std::thread is destroyed while joinable, which would end the program.
    struct Joined {  // no thread outlives a failure
        Batch* batches;
        ~Joined()
        {
            for (int b = 0; b < 2; ++b)
                for (auto& thread : batches[b].threads)
                    thread.join();
        }
    } joined{batches};
    for (std::size_t first = 0, b = 0; first < count; first += HeadBatch, b ^= 1) {
        Batch& batch = batches[b];
        // b alternates between 0 and 1, so this waits for the batch two rounds back, whose buffer
        // is about to be refilled, while the previous batch may still be hashing.
        batch.join();
        const std::size_t size = std::min(HeadBatch, count - first);
        batch.bytes.resize(head * HeadBatch);
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t p = first + i;
            platform.files().readAt(1, static_cast<std::int64_t>(p) * pieceSize + 1, batch.bytes.data() + i * head,
                                    static_cast<std::size_t>(std::min(plan.lengths[p], HeadBytes)));
        }
        // Each of `ways` threads hashes every ways-th head of the batch: whole ones 16 at a
        // time side by side, short ones alone; a failure is kept for its thread.
        const std::size_t ways = std::min<std::size_t>(HeadThreads, (size + 15) / 16);
        batch.failures.assign(ways, nullptr);
        // The loop's values are captured by copy because the threads outlive this round. Thread
        // `from` takes heads from, from + ways and so on, so no two threads write the same
        // element.
        const auto hash = [&plan, &batch, first, size, ways, head](std::size_t from) {
            try {
                Md5Digest digests[16];
                Md5Digest* lanes[16];
                const unsigned char* data[16];
                std::size_t index[16];
                std::size_t set = 0;
                const auto flush = [&] {
                    // MD5 works on 64-byte blocks, so the count passed is the blocks in one whole
                    // head; every lane must therefore hold a full head.
                    Md5Digest::addBlocks(lanes, data, set, head / 64);
                    for (std::size_t l = 0; l < set; ++l)
                        plan.heads[index[l]] = digests[l].finish();
                    set = 0;
                };
                for (std::size_t i = from; i < size; i += ways) {
                    const std::size_t p = first + i;
                    const char* at = batch.bytes.data() + i * head;
                    const auto length = static_cast<std::size_t>(std::min(plan.lengths[p], HeadBytes));
                    if (length != head) {
                        plan.heads[p] = Md5Of(std::string_view(at, length));
                        continue;
                    }
                    digests[set] = Md5Digest();
                    lanes[set] = &digests[set];
                    data[set] = reinterpret_cast<const unsigned char*>(at);
                    index[set++] = p;
                    if (set == 16)
                        flush();
                }
                // Hashes the last set when it has fewer than 16 heads, as with 20 heads over 2
                // threads, 10 each.
                flush();
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it waits in
                // this thread's slot until join() rethrows it.
                batch.failures[from] = std::current_exception();
            }
        };
        std::size_t started = 0;
        try {
            for (; started < ways; ++started)
                batch.threads.emplace_back(hash, started);
        } catch (const std::system_error&) {
            // fewer threads: this one hashes what they leave
        }
        // hash keeps its own exceptions, so a failure here also surfaces in join().
        for (std::size_t t = started; t < ways; ++t)
            hash(t);
    }
    // Both buffers may still be in use after the loop, and every head must be in place before the
    // plan is moved away.
    batches[0].join();
    batches[1].join();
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
    // With base "big.", "big.vol0+1.par2" leaves "vol0+1.par2"; dropping 3 characters in front and
    // 5 behind gives "0+1". The shortest accepted rest has 11 characters, one digit on each side
    // of the plus.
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
    // A folder that does not exist yet holds no recovery files, so the result is empty rather than
    // an error.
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
    // Without a builder the split has no recovery set, and nothing is written.
    if (!writing.recoveryBuilder)
        return;
    recovery::PlatformOutput output(writing.platform, writing.outputBase, writing.files);
    if (writing.direct)
        writing.recoveryBuilder->writeIndex(output);
    else
        writing.recoveryBuilder->finish(output);
}

}  // namespace divaro
