#include "PieceWriter.h"

#include <vector>

#include "BatchWriter.h"
#include "OutputNaming.h"
#include "SafetyChecks.h"
#include "SplitView.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

constexpr std::int64_t ChunksOf(std::int64_t bytes) { return (bytes + ChunkSize - 1) / ChunkSize; }

// One run of the writer: its inputs, the bar values and the copy path in use.
class Run {
public:
    Run(Platform& platform, SplitView& view, const SplitRequest& request)
        : platform_(platform), view_(view), request_(request)
    {
    }

    void go();

private:
    // Runs one step; a RunError asks Retry (the same step again) or Cancel (the end).
    template <class Step>
    void retried(Step&& step)
    {
        for (;;) {
            try {
                step();
                return;
            } catch (const RunError& error) {
                const Answer answer =
                    platform_.messageBox(UnexpectedErrorText(platform_, error.number(), error.description()),
                                         Buttons::RetryCancel, Icon::Exclamation);
                if (answer != Answer::Retry)
                    platform_.endProgram();
            }
        }
    }

    void events() { platform_.doEvents(); }
    void advance()
    {
        view_.setBar(Bar::Current, ++current_, currentMax_);
        view_.setBar(Bar::Overall, ++overall_, overallMax_);
    }
    void resetCurrent(std::int64_t maximum)
    {
        currentMax_ = maximum;
        current_ = 0;
        view_.setBar(Bar::Current, current_, currentMax_);
    }
    void status(std::int64_t n)
    {
        view_.setStatus("Working on file " + std::to_string(n) + " of " +
                        std::to_string(request_.pieceCount) + ".");
    }

    // Reads (or copies in the kernel) one chunk, then advances and lets events run.
    void readChunk(std::int64_t from, std::int64_t to, std::int64_t length);
    // Writes the chunk read last (nothing left to write after a kernel copy).
    void writeChunk(std::int64_t to, std::int64_t length);
    void createPiece(std::int64_t n);

    Platform& platform_;
    SplitView& view_;
    const SplitRequest& request_;
    std::vector<char> buffer_;
    bool kernelCopy_ = true;
    bool copied_ = false;
    std::int64_t current_ = 0;
    std::int64_t currentMax_ = 0;
    std::int64_t overall_ = 0;
    std::int64_t overallMax_ = 0;
};

void Run::readChunk(std::int64_t from, std::int64_t to, std::int64_t length)
{
    retried([&] {
        copied_ = kernelCopy_ && platform_.copyAt(1, from, 2, to, static_cast<std::size_t>(length));
        if (!copied_) {
            kernelCopy_ = false;
            platform_.readAt(1, from, buffer_.data(), buffer_.size());
        }
    });
    advance();
    events();
}

void Run::writeChunk(std::int64_t to, std::int64_t length)
{
    if (!copied_)
        retried([&] { platform_.writeAt(2, to, buffer_.data(), static_cast<std::size_t>(length)); });
    advance();
    events();
}

void Run::createPiece(std::int64_t n)
{
    const std::string name = PieceFileName(request_.outputBase, n);
    retried([&] { platform_.createForWriting(2, name); });
}

void Run::go()
{
    const std::int64_t count = request_.pieceCount;
    const std::int64_t pieceSize = request_.pieceSize;
    const std::int64_t c = ChunksOf(pieceSize);
    const std::int64_t t = pieceSize - (c - 1) * ChunkSize;
    const std::int64_t cl = ChunksOf(request_.lastPieceSize);
    const std::int64_t tl = request_.lastPieceSize - (cl - 1) * ChunkSize;

    events();
    resetCurrent(c * 2);
    overallMax_ = (cl + c * (count - 1)) * 2;
    overall_ = 0;
    view_.setBar(Bar::Overall, overall_, overallMax_);

    const bool directMode = request_.splitMode == SplitMode::DirectToDisks;
    for (std::int64_t n = 1; n < count; ++n) {
        const std::int64_t start = (n - 1) * pieceSize + 1;
        buffer_.resize(ChunkSize);
        events();
        status(n);
        events();
        createPiece(n);
        events();
        for (std::int64_t k = 1; k < c; ++k) {
            const std::int64_t offset = (k - 1) * ChunkSize;
            readChunk(start + offset, offset + 1, ChunkSize);
            writeChunk(offset + 1, ChunkSize);
        }
        events();
        buffer_.resize(t);
        events();
        const std::int64_t offset = (c - 1) * ChunkSize;
        readChunk(start + offset, offset + 1, t);
        writeChunk(offset + 1, t);
        retried([&] { platform_.close(2); });
        resetCurrent(currentMax_);
        if (directMode || view_.directToDisk())
            retried([&] { view_.waitForNextDisk(); });
    }

    const std::int64_t start = (count - 1) * pieceSize + 1;
    events();
    buffer_.resize(ChunkSize);
    status(count);
    resetCurrent(cl * 2);
    events();
    createPiece(count);
    events();
    for (std::int64_t k = 1; k < cl; ++k) {
        const std::int64_t offset = (k - 1) * ChunkSize;
        readChunk(start + offset, offset + 1, ChunkSize);
        writeChunk(offset + 1, ChunkSize);
    }
    buffer_.resize(tl);
    events();
    const std::int64_t offset = (cl - 1) * ChunkSize;
    readChunk(start + offset, offset + 1, tl);
    writeChunk(offset + 1, tl);
    retried([&] { platform_.close(2); });
    retried([&] { platform_.close(1); });

    retried([&] { WriteRecombineBatch(platform_, view_, request_.outputBase, request_.sourcePath, count); });
}

}  // namespace

SplitRequest SplitRequest::From(const SplitJob& job)
{
    return {job.sourcePath, job.outputBase, job.pieceSize, job.pieceCount, job.lastPieceSize, job.splitMode};
}

std::string UnexpectedErrorText(Platform& platform, int number, const std::string& description)
{
    return errorText(number, description) + "\r" +
           "You've found an error that shouldn't have happened!  Please e-mail as much detail as posible "
           "about this error to " +
           platform.supportAddress() + ".  Thank you!";
}

void SplitFile(Platform& platform, SplitView& view, const SplitRequest& request)
{
    CheckSplitIsSafe(platform, request.sourcePath, request.outputBase, request.pieceCount, view.dosForm());
    view.setBusy(true);
    try {
        platform.close(1);
        platform.openForReading(1, request.sourcePath);
    } catch (...) {
        view.setBusy(false);
        throw;
    }
    Run(platform, view, request).go();
    view.setBusy(false);
    view.setStatus("");
}

}  // namespace divaro
