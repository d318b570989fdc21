/*
 * Reads PAR2 packets out of recovery files, checks the source files slice by slice against them,
 * and rebuilds what is lost by solving a linear system over a 16-bit field. ReadRecoveryFiles
 * gives the RecoveryIndex, CheckSourceFiles measures a folder against it, and RebuildSourceFiles
 * needs both results, made for the same folder. The three share one numbering: files stand in the
 * order of the main packet, and their slices are counted on from file to file. Rebuilt files are
 * written under temporary names and verified before they take over the real ones.
 */
#include "RecoveryRepair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Gf16.h"
#include "core/Messages.h"
#include "platform/Platform.h"

namespace divaro::recovery {

namespace {

// Upper limit of one read, so a large slice or packet passes through memory in pieces.
constexpr std::size_t ReadBlock = 1024 * 1024;
constexpr std::uint64_t MostSmallPacket = 64 * 1024 * 1024;  // bodies other than recovery data are read whole
// Also the unit that window sizes are rounded down to, which keeps the 16-bit words of the
// arithmetic from being split between two windows.
constexpr std::size_t Alignment = 64;

// One file open for reading at a time, on a handle of its own.
class Reader {
public:
    // Takes a free handle at once and holds it for its lifetime, so reading does not disturb the
    // output handles of a rebuild.
    explicit Reader(Platform& platform)
        : handles_(platform.handles()), files_(platform.files()), handle_(handles_.freeHandle())
    {
    }
    ~Reader() { handles_.close(handle_); }
    // Exactly count bytes from the 0-based offset.
    void read(const std::string& path, std::int64_t offset, char* buffer, std::size_t count)
    {
        // Consecutive reads of one path share the open handle. path_ is cleared before the open,
        // so when that throws, the next read opens again instead of using a closed handle.
        if (path != path_) {
            handles_.close(handle_);
            path_.clear();
            handles_.openForReading(handle_, path);
            path_ = path;
        }
        // Offsets here are 0-based while readAt counts from 1, so offset 0 becomes position 1. A
        // count of zero still opens the file.
        if (count)
            files_.readAt(handle_, offset + 1, buffer, count);
    }
    // Closes the file early, so that it is not held open while it is renamed or deleted; the next
    // read opens it anew.
    void forget()
    {
        handles_.close(handle_);
        path_.clear();
    }

private:
    Handles& handles_;
    Files& files_;
    int handle_;
    std::string path_;
};

// Zeroed memory aligned for the field arithmetic. It comes from aligned_alloc, so it has to go
// back through std::free and not delete.
struct Buffer {
    std::unique_ptr<unsigned char[], void (*)(void*)> bytes{nullptr, std::free};
    explicit Buffer(std::size_t count)
    {
        // aligned_alloc wants a size that is a multiple of the alignment: 65 bytes become 128, and
        // 0 becomes 64, so a null result means that memory ran out.
        const std::size_t rounded = std::max<std::size_t>((count + Alignment - 1) / Alignment * Alignment, Alignment);
        bytes.reset(static_cast<unsigned char*>(std::aligned_alloc(Alignment, rounded)));
        if (!bytes)
            throw RunError(err::OutOfMemory);
        std::memset(bytes.get(), 0, rounded);
    }
    char* chars() { return reinterpret_cast<char*>(bytes.get()); }
};

// Everything collected from all recovery files, kept apart by set ID because the files may belong
// to different sets. Which set counts is decided after the last file is read.
struct Found {
    std::map<std::string, int> mains;  // set ID bytes -> count
    std::map<std::string, MainPacket> mainOf;
    std::map<std::string, std::map<std::string, SourceFile>> descs;  // set -> file ID -> description
    std::map<std::string, std::map<std::string, std::vector<SliceSum>>> sums;
    // Keyed by exponent, so a slice present in two files counts once and later loops see ascending
    // exponents.
    std::map<std::string, std::map<std::uint32_t, RecoverySlice>> recovery;
    // Counts stretches of damage, not single packets: one stretch lasts until the next good
    // packet.
    std::int64_t damaged = 0;
};

// The raw bytes as a map key. The size is passed because an MD5 may contain zero bytes, which
// would end a plain C string early.
std::string Key(const Md5& md5) { return std::string(reinterpret_cast<const char*>(md5.data()), md5.size()); }

// Walks the file packet by packet and files each one whose MD5 holds under its set ID. After
// damage it searches for the next magic, so one bad packet does not cost those behind it.
void ReadPackets(Reader& reader, const std::string& path, std::int64_t length, Found& found)
{
    std::vector<char> block(ReadBlock);
    std::int64_t at = 0;
    bool lostSync = false;
    while (at + static_cast<std::int64_t>(HeaderBytes) <= length) {
        char head[HeaderBytes];
        reader.read(path, at, head, HeaderBytes);
        const auto header = ParseHeader(std::string_view(head, HeaderBytes));
        // The packet has to fit into the rest of the file. The loop condition keeps length - at
        // positive, so the cast to unsigned cannot wrap.
        bool good = header && header->length <= static_cast<std::uint64_t>(length - at);
        // A recovery packet too short for its own head does not count as one: it is read like a
        // small packet and then matches none of the branches below.
        const bool recovery = good && header->type == RecoveryType && header->length >= RecoveryHeadBytes;
        // Checked before the body is allocated, so a corrupt length field cannot ask for a huge
        // buffer. Such a packet is handled as damaged.
        if (good && !recovery && header->length > MostSmallPacket)
            good = false;
        std::string body;
        if (good) {
            // The MD5 covers the set ID, the type and the body.
            Md5Digest digest;
            digest.add(head + 32, 32);
            const auto bodyBytes = static_cast<std::int64_t>(header->length - HeaderBytes);
            if (!recovery) {
                body.resize(static_cast<std::size_t>(bodyBytes));
                reader.read(path, at + static_cast<std::int64_t>(HeaderBytes), body.data(), body.size());
                digest.add(body.data(), body.size());
            } else {
                // Recovery data is hashed in blocks and dropped again; the first 4 bytes, the
                // exponent, are kept. The data itself is read from the file a second time during
                // the rebuild.
                for (std::int64_t done = 0; done < bodyBytes;) {
                    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(bodyBytes - done, ReadBlock));
                    reader.read(path, at + static_cast<std::int64_t>(HeaderBytes) + done, block.data(), count);
                    if (done == 0)
                        body.assign(block.data(), 4);
                    digest.add(block.data(), count);
                    done += static_cast<std::int64_t>(count);
                }
            }
            good = digest.finish() == header->hash;
        }
        if (!good) {
            // Damaged: the next packet's magic is looked for from the next byte on.
            if (!lostSync)
                ++found.damaged;
            lostSync = true;
            // The search resumes one byte on and not at the packet's stated end, since the length
            // may be what is damaged. Setting at to length ends the outer loop if no magic turns
            // up.
            std::int64_t from = at + 1;
            at = length;
            while (from + static_cast<std::int64_t>(Magic.size()) <= length) {
                const auto count = static_cast<std::size_t>(std::min<std::int64_t>(length - from, ReadBlock));
                reader.read(path, from, block.data(), count);
                const std::string_view text(block.data(), count);
                if (const auto hit = text.find(Magic); hit != std::string_view::npos) {
                    at = from + static_cast<std::int64_t>(hit);
                    break;
                }
                if (count < ReadBlock)
                    break;
                // Consecutive blocks overlap by one byte less than the magic, so a magic lying
                // across a block border is still found. With 8 bytes of magic the step is 1048576
                // - 7 = 1048569.
                from += static_cast<std::int64_t>(count - Magic.size() + 1);
            }
            continue;
        }
        lostSync = false;
        const std::string set = Key(header->setId);
        if (header->type == MainType) {
            // The set ID is the MD5 of the main packet's body, so a main packet filed under a
            // foreign ID is rejected here. Copies are counted, as the count later picks the set.
            if (const auto main = ParseMain(body); main && Md5Of(body) == header->setId) {
                ++found.mains[set];
                found.mainOf[set] = *main;
            }
        } else if (header->type == FileDescType) {
            if (const auto file = ParseFileDesc(body))
                found.descs[set][Key(file->id)] = *file;
        } else if (header->type == SliceSumsType) {
            if (auto sums = ParseSliceSums(body))
                found.sums[set][Key(sums->first)] = std::move(sums->second);
        } else if (recovery) {
            std::uint32_t exponent = 0;
            // The exponent is stored with its lowest byte first, so the loop runs backwards: bytes
            // 05 01 00 00 give 0x0105, which is 261.
            for (int i = 3; i >= 0; --i)
                exponent = (exponent << 8) | static_cast<unsigned char>(body[static_cast<std::size_t>(i)]);
            // emplace keeps the first copy of an exponent and ignores later ones. The slice
            // records where its data starts in the file, not the data.
            found.recovery[set].emplace(exponent, RecoverySlice{path, at + static_cast<std::int64_t>(RecoveryHeadBytes),
                                                                exponent});
        }
        at += static_cast<std::int64_t>(header->length);
    }
}

// The matrix rows of the recovery slices used: factor of each missing slice.
struct System {
    // Entry r names the recovery slice of row r, and the second index of inverse counts the same
    // rows. The right-hand sides must be loaded in this order.
    std::vector<std::uint32_t> exponents;
    std::vector<std::vector<std::uint16_t>> inverse;  // [missing][row]
};

// Chooses recovery slices whose rows are independent and inverts their matrix.
System Solve(const std::vector<std::int64_t>& missing, const std::vector<std::uint32_t>& exponents)
{
    // Row e of the matrix holds, for each missing slice, its constant raised to the power e.
    // Exponents are tried in the given order until there are as many independent rows as missing
    // slices; the rest stay unused.
    const Gf16& gf = Gf16::field();
    const std::size_t k = missing.size();
    std::vector<std::uint16_t> constants;
    for (const std::int64_t slice : missing)
        constants.push_back(SliceConstant(slice));
    // Rows kept in reduced form with their pivot columns, to test each next one.
    std::vector<std::vector<std::uint16_t>> reduced;
    // pivots[r] is the column where reduced[r] holds 1 and the other reduced rows hold 0. That is
    // why one pass over the rows, in any order, is enough to reduce a new one.
    std::vector<std::size_t> pivots;
    System system;
    for (const std::uint32_t e : exponents) {
        if (system.exponents.size() == k)
            break;
        std::vector<std::uint16_t> row(k);
        for (std::size_t j = 0; j < k; ++j)
            row[j] = gf.power(constants[j], e);
        // The test works on a copy and alters it; the true factors are computed again from the
        // exponents for the inversion below.
        std::vector<std::uint16_t> test = row;
        for (std::size_t r = 0; r < reduced.size(); ++r) {
            const std::uint16_t factor = test[pivots[r]];
            if (factor)
                for (std::size_t j = 0; j < k; ++j)
                    test[j] ^= gf.multiply(factor, reduced[r][j]);
        }
        // Nothing left means that this row is a combination of earlier ones and would make the
        // matrix singular. Distinct exponents alone do not rule that out, hence the test.
        const auto pivot = std::find_if(test.begin(), test.end(), [](std::uint16_t v) { return v != 0; });
        if (pivot == test.end())
            continue;  // depends on the rows taken
        const std::uint16_t scale = gf.inverse(*pivot);
        for (auto& v : test)
            v = gf.multiply(v, scale);
        // The new pivot column is cleared from the earlier rows to keep the reduced form. With two
        // missing slices, exponent 0 gives the row [1, 1]; exponent 1 reduces to [0, 1], and the
        // first row then becomes [1, 0].
        const auto column = static_cast<std::size_t>(pivot - test.begin());
        for (std::size_t r = 0; r < reduced.size(); ++r) {
            const std::uint16_t factor = reduced[r][column];
            if (factor)
                for (std::size_t j = 0; j < k; ++j)
                    reduced[r][j] ^= gf.multiply(factor, test[j]);
        }
        reduced.push_back(std::move(test));
        pivots.push_back(column);
        system.exponents.push_back(e);
    }
    // Reports the number of independent rows found, which can be below the number of recovery
    // slices at hand.
    if (system.exponents.size() < k)
        throw RepairShort(static_cast<std::int64_t>(k), static_cast<std::int64_t>(system.exponents.size()));
    // Gauss-Jordan on [A | I].
    std::vector<std::vector<std::uint16_t>> a(k, std::vector<std::uint16_t>(2 * k));
    // The left half gets the factors, the right half the identity. The steps that turn the left
    // half into the identity turn the right half into the inverse.
    for (std::size_t r = 0; r < k; ++r) {
        for (std::size_t j = 0; j < k; ++j)
            a[r][j] = gf.power(constants[j], system.exponents[r]);
        a[r][k + r] = 1;
    }
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t p = c;
        while (p < k && a[p][c] == 0)
            ++p;
        if (p == k)
            throw RepairShort(static_cast<std::int64_t>(k), static_cast<std::int64_t>(c));
        // Whole rows are swapped, right half included, so column r of the inverse still belongs to
        // system.exponents[r].
        std::swap(a[p], a[c]);
        const std::uint16_t scale = gf.inverse(a[c][c]);
        for (auto& v : a[c])
            v = gf.multiply(v, scale);
        for (std::size_t r = 0; r < k; ++r) {
            // The pivot row has to be left out, as adding it to itself would wipe it: addition in
            // this field is XOR.
            if (r == c || a[r][c] == 0)
                continue;
            const std::uint16_t factor = a[r][c];
            for (std::size_t j = 0; j < 2 * k; ++j)
                a[r][j] ^= gf.multiply(factor, a[c][j]);
        }
    }
    // x = A^-1 b: the unknown of column j is row j of the inverse.
    system.inverse.assign(k, std::vector<std::uint16_t>(k));
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t r = 0; r < k; ++r)
            system.inverse[j][r] = a[j][k + r];
    return system;
}

// No separator is added, so folder has to end in one.
std::string SliceFilePath(const std::string& folder, const SourceFile& file) { return folder + file.name; }

}  // namespace

// Builds the message and keeps both counts: 5 lost with 3 at hand reads as 2 more needed.
RepairShort::RepairShort(std::int64_t lost, std::int64_t atHand)
    : Refused(Arg(Tr("RecoveryRepair", "Blocks lost or damaged: %1; intact recovery blocks: %2; %3 more are "
                                       "needed to rebuild the pieces"),
                  {std::to_string(lost), std::to_string(atHand), std::to_string(lost - atHand)})),
      missing(lost),
      available(atHand)
{
}

// Reads all the files first and then assembles the index of one set, so packets may be spread over
// the files in any order.
RecoveryIndex ReadRecoveryFiles(Platform& platform, const std::vector<std::string>& recoveryPaths)
{
    Paths& paths = platform.paths();
    Found found;
    Reader reader(platform);
    for (const std::string& path : recoveryPaths) {
        std::int64_t length = 0;
        try {
            length = paths.fileLength(path);
        } catch (const RunError&) {
            // A file whose length cannot be had is skipped, and the others may still suffice.
            // Errors while reading packets are not caught here.
            continue;
        }
        ReadPackets(reader, path, length, found);
    }
    RecoveryIndex index;
    index.damagedPackets = found.damaged;
    // Without a main packet neither slice size nor file order is known, so the index goes back
    // with just the damage count filled in.
    if (found.mains.empty())
        return index;
    // The set with the most copies of its main packet wins: 3 of one against 1 of another picks
    // the first. On a tie the smaller ID is taken, as max_element returns the first maximum.
    const auto best = std::max_element(found.mains.begin(), found.mains.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string set = best->first;
    const MainPacket& main = found.mainOf[set];
    std::memcpy(index.setId.data(), set.data(), index.setId.size());
    index.sliceSize = main.sliceSize;
    index.complete = true;
    for (const Md5& id : main.ids) {
        const auto desc = found.descs[set].find(Key(id));
        // A file without a description still gets a place in files and sums, so that both stay
        // parallel to main.ids. The cleared complete flag makes RebuildSourceFiles refuse the set.
        if (desc == found.descs[set].end()) {
            index.complete = false;
            SourceFile unknown;
            unknown.id = id;
            index.files.push_back(unknown);
            index.sums.emplace_back();
            continue;
        }
        index.files.push_back(desc->second);
        const auto sums = found.sums[set].find(Key(id));
        // A list of the wrong length is replaced by an empty one, which CheckSourceFiles takes as
        // a sign to judge by the whole file's MD5. A file of 10 bytes in slices of 4 needs 3 sums.
        if (sums != found.sums[set].end() &&
            static_cast<std::int64_t>(sums->second.size()) == SlicesOf(desc->second.length, main.sliceSize))
            index.sums.push_back(sums->second);
        else
            index.sums.emplace_back();
    }
    for (const auto& [exponent, slice] : found.recovery[set])
        if (exponent < MostRecoverySlices)
            index.recovery.push_back(slice);
    return index;
}

// Entry f of the result belongs to index.files[f]. Damage is recorded and not thrown, but a read
// error passes through.
SetCheck CheckSourceFiles(Platform& platform, const RecoveryIndex& index, const std::string& folder)
{
    Paths& paths = platform.paths();
    SetCheck check;
    Reader reader(platform);
    const auto sliceSize = static_cast<std::size_t>(index.sliceSize);
    std::vector<char> block(std::min<std::size_t>(sliceSize, ReadBlock));
    for (std::size_t f = 0; f < index.files.size(); ++f) {
        const SourceFile& file = index.files[f];
        const std::int64_t slices = SlicesOf(file.length, index.sliceSize);
        FileCheck result;
        // Slices count as lost until a checksum proves them, so an absent file needs no branch of
        // its own.
        result.goodSlices.assign(static_cast<std::size_t>(slices), false);
        const std::string path = SliceFilePath(folder, file);
        std::optional<std::int64_t> length;
        if (paths.fileKind(path) == FileKind::Regular)
            length = paths.fileLength(path);
        if (length) {
            Md5Digest whole;
            for (std::int64_t s = 0; s < slices; ++s) {
                const std::int64_t start = s * index.sliceSize;
                const std::int64_t want = std::min(index.sliceSize, file.length - start);
                // In a file cut short, the first slice that reaches past the end is lost along
                // with those after it. If 9 of 10 bytes are left and slices have 4, slices 0 and 1
                // are checked, and slice 2 would need byte 10.
                if (*length < start + want)
                    break;
                Md5Digest digest;
                std::uint32_t crc = 0;
                for (std::int64_t done = 0; done < want;) {
                    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(want - done, block.size()));
                    reader.read(path, start + done, block.data(), count);
                    digest.add(block.data(), count);
                    whole.add(block.data(), count);
                    crc = Crc32(crc, block.data(), count);
                    done += static_cast<std::int64_t>(count);
                }
                if (!index.sums[f].empty()) {
                    // The sums cover the slice filled up with zeros to full size, so the missing
                    // zeros are hashed without being read: the last slice of 10 bytes in slices of
                    // 4 has 2 bytes and 2 zeros.
                    const auto padding = static_cast<std::size_t>(index.sliceSize - want);
                    digest.addZeros(padding);
                    const SliceSum sum{digest.finish(), Crc32Zeros(crc, padding)};
                    result.goodSlices[static_cast<std::size_t>(s)] = sum == index.sums[f][static_cast<std::size_t>(s)];
                }
            }
            // Without slice sums the verdict is all or nothing. The length test ensures that the
            // loop ran to its end and whole covers all of the file's recorded bytes.
            if (index.sums[f].empty() && *length >= file.length && whole.finish() == file.hash)
                std::fill(result.goodSlices.begin(), result.goodSlices.end(), true);
        }
        reader.forget();
        const auto good = std::count(result.goodSlices.begin(), result.goodSlices.end(), true);
        check.missingSlices += slices - good;
        // Good slices alone are not enough: a file with extra bytes at its end has them all and
        // still has to be rewritten at its proper length.
        result.intact = length && *length == file.length && good == slices;
        check.files.push_back(std::move(result));
    }
    return check;
}

// Returns the names of the files replaced. Shortages are thrown before anything is created, and
// the originals are left alone until all replacements are verified.
std::vector<std::string> RebuildSourceFiles(Platform& platform, const RecoveryIndex& index,
                                            const SetCheck& check, const std::string& folder,
                                            std::size_t memory)
{
    Handles& handles = platform.handles();
    Files& files = platform.files();
    Paths& paths = platform.paths();
    const Gf16& gf = Gf16::field();
    // Every slice numbered in order; the missing ones and the files to write.
    std::vector<std::int64_t> firstSlice;
    std::vector<std::int64_t> missing;
    std::vector<std::size_t> fileOfSlice;
    std::int64_t total = 0;
    for (std::size_t f = 0; f < index.files.size(); ++f) {
        // The number of a file's first slice in the whole set: files of 3 and 2 slices start at 0
        // and 3. A slice's constant depends on this number, so the order must not change.
        firstSlice.push_back(total);
        const auto& good = check.files[f].goodSlices;
        for (std::size_t s = 0; s < good.size(); ++s) {
            if (!good[s])
                missing.push_back(total + static_cast<std::int64_t>(s));
            fileOfSlice.push_back(f);
        }
        total += static_cast<std::int64_t>(good.size());
    }
    // The slice count of an undescribed file is unknown, and with it the numbers of the slices
    // after it. The extra 1 makes the error report a shortage even if no known slice is missing.
    if (!index.complete)
        throw RepairShort(static_cast<std::int64_t>(missing.size()) + 1, 0);
    std::vector<std::uint32_t> exponents;
    for (const RecoverySlice& slice : index.recovery)
        exponents.push_back(slice.exponent);
    if (missing.size() > exponents.size())
        throw RepairShort(static_cast<std::int64_t>(missing.size()), static_cast<std::int64_t>(exponents.size()));
    // Nothing may be missing and files still need writing, such as an absent empty file or one
    // that is too long. Solve can throw too, when the rows at hand are not independent.
    const System system = missing.empty() ? System{} : Solve(missing, exponents);
    // Points into index.recovery, which stays unchanged during the call.
    std::map<std::uint32_t, const RecoverySlice*> sliceOf;
    for (const RecoverySlice& slice : index.recovery)
        sliceOf[slice.exponent] = &slice;

    // The files to write, each under a temporary name first.
    struct Output {
        std::size_t file;
        std::string temporary;
        int handle;
    };
    std::vector<Output> outputs;
    std::map<std::size_t, std::size_t> outputOf;
    // Closes and deletes the temporaries. A failed delete is swallowed, so the others are still
    // tried and the first error is the one the caller sees.
    const auto cleanUp = [&] {
        for (const Output& output : outputs) {
            handles.close(output.handle);
            try {
                paths.deleteFile(output.temporary);
            } catch (const RunError&) {
            }
        }
    };
    try {
        for (std::size_t f = 0; f < index.files.size(); ++f) {
            if (check.files[f].intact)
                continue;
            Output output{f, {}, handles.freeHandle()};
            // Tries ".name.rebuilding", then ".name.rebuilding1" and so on until createNew accepts
            // one. The output is listed after that, so cleanUp deletes just the files created
            // here.
            for (int attempt = 0;; ++attempt) {
                const std::string name =
                    folder + "." + index.files[f].name + ".rebuilding" + (attempt ? std::to_string(attempt) : "");
                if (handles.createNew(output.handle, name)) {
                    output.temporary = name;
                    break;
                }
                if (attempt > 1000)
                    throw RunError(err::PathFileAccess).at(name);
            }
            // Files that are intact have no entry. A missing slice belongs to a file that is not
            // intact, so the lookup by at() further down succeeds.
            outputOf[f] = outputs.size();
            outputs.push_back(output);
        }

        Reader reader(platform);
        const std::size_t k = missing.size();
        const auto sliceSize = static_cast<std::size_t>(index.sliceSize);
        // The slices kept from damaged files are copied over.
        std::vector<char> block(std::min<std::size_t>(sliceSize, ReadBlock));
        for (const Output& output : outputs) {
            const SourceFile& file = index.files[output.file];
            const auto& good = check.files[output.file].goodSlices;
            for (std::size_t s = 0; s < good.size(); ++s) {
                if (!good[s])
                    continue;
                const auto start = static_cast<std::int64_t>(s) * index.sliceSize;
                // The last slice is copied without padding, which keeps the output at the recorded
                // length.
                const std::int64_t want = std::min(index.sliceSize, file.length - start);
                for (std::int64_t done = 0; done < want;) {
                    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(want - done, block.size()));
                    reader.read(SliceFilePath(folder, file), start + done, block.data(), count);
                    files.writeAt(output.handle, start + done + 1, block.data(), count);
                    done += static_cast<std::int64_t>(count);
                }
            }
        }

        if (k > 0) {
            // Windows of the slices so the right-hand sides and the results fit.
            const std::size_t perSlice = std::max<std::size_t>(memory / (2 * k), Alignment) / Alignment * Alignment;
            // Each missing slice needs two buffers, hence the division by 2 * k: 256 MiB and 100
            // missing slices give 1342177 bytes, rounded down to 1342144. With very little memory
            // the window stays at 64 bytes and the limit is exceeded.
            const std::size_t window = std::min(sliceSize, perSlice);
            std::vector<Buffer> sides;
            std::vector<Buffer> results;
            for (std::size_t r = 0; r < k; ++r) {
                sides.emplace_back(window);
                results.emplace_back(window);
            }
            Buffer data(window);
            // The factor of every present slice in every row.
            std::vector<bool> lost(static_cast<std::size_t>(total), false);
            for (const std::int64_t slice : missing)
                lost[static_cast<std::size_t>(slice)] = true;
            // The equations hold for each 16-bit word position by itself, so one stretch of all
            // slices can be solved without the others. The price is another pass over the files
            // per window.
            for (std::size_t at = 0; at < sliceSize; at += window) {
                const std::size_t width = std::min(window, sliceSize - at);
                // The sides start as the recovery data. Adding the present slices with their
                // factors cancels their share and leaves a sum of the missing slices alone.
                for (std::size_t r = 0; r < k; ++r) {
                    const RecoverySlice& slice = *sliceOf.at(system.exponents[r]);
                    reader.read(slice.path, slice.dataAt + static_cast<std::int64_t>(at), sides[r].chars(), width);
                }
                for (std::int64_t i = 0; i < total; ++i) {
                    if (lost[static_cast<std::size_t>(i)])
                        continue;
                    const std::size_t f = fileOfSlice[static_cast<std::size_t>(i)];
                    const SourceFile& file = index.files[f];
                    const std::int64_t start = (i - firstSlice[f]) * index.sliceSize + static_cast<std::int64_t>(at);
                    // The file's bytes in this window: slice 2 of a 10-byte file in slices of 4
                    // starts at 8 and has 2. A start past the end gives a negative number, clamped
                    // to 0.
                    const std::int64_t have = std::clamp<std::int64_t>(file.length - start, 0, static_cast<std::int64_t>(width));
                    if (have == 0)
                        continue;  // padding only
                    // Clears what an earlier slice left behind the data, so that an odd last byte
                    // is paired with a zero.
                    std::memset(data.chars() + have, 0, width - static_cast<std::size_t>(have));
                    reader.read(SliceFilePath(folder, file), start, data.chars(), static_cast<std::size_t>(have));
                    const std::uint16_t constant = SliceConstant(i);
                    // Rounded up to whole 16-bit words, 5 to 6; the zeros beyond add nothing and
                    // are left out.
                    const std::size_t even = (static_cast<std::size_t>(have) + 1) & ~std::size_t{1};
                    for (std::size_t r = 0; r < k; ++r)
                        gf.multiplyAdd(gf.power(constant, system.exponents[r]), data.bytes.get(), sides[r].bytes.get(), even);
                }
                for (std::size_t j = 0; j < k; ++j) {
                    // The buffer is reused from window to window and multiplyAdd adds to what is
                    // there, so it has to start at zero. Then row j of the inverse combines all
                    // sides into missing slice j.
                    std::memset(results[j].bytes.get(), 0, width);
                    for (std::size_t r = 0; r < k; ++r)
                        gf.multiplyAdd(system.inverse[j][r], sides[r].bytes.get(), results[j].bytes.get(), width);
                    const std::int64_t slice = missing[j];
                    const std::size_t f = fileOfSlice[static_cast<std::size_t>(slice)];
                    const std::int64_t start =
                        (slice - firstSlice[f]) * index.sliceSize + static_cast<std::int64_t>(at);
                    const std::int64_t have =
                        std::clamp<std::int64_t>(index.files[f].length - start, 0, static_cast<std::int64_t>(width));
                    // The padding of a rebuilt slice is dropped, as writing it would make the file
                    // too long.
                    if (have > 0)
                        files.writeAt(outputs[outputOf.at(f)].handle, start + 1, results[j].chars(),
                                      static_cast<std::size_t>(have));
                }
            }
        }

        // Each rebuilt file read back and checked before it takes its name.
        for (const Output& output : outputs) {
            // Closed before it is read back through the reader's own handle; the rename further
            // down needs it closed too.
            handles.close(output.handle);
            const SourceFile& file = index.files[output.file];
            Md5Digest whole;
            for (std::int64_t done = 0; done < file.length;) {
                const auto count = static_cast<std::size_t>(std::min<std::int64_t>(file.length - done, block.size()));
                reader.read(output.temporary, done, block.data(), count);
                whole.add(block.data(), count);
                done += static_cast<std::int64_t>(count);
            }
            reader.forget();
            // One mismatch rejects the whole rebuild: the throw leads to cleanUp, which removes
            // all temporaries, and the originals have not been touched.
            if (paths.fileLength(output.temporary) != file.length || whole.finish() != file.hash)
                throw RunError(err::DeviceIO, "the rebuilt " + file.name + " does not match its checksum")
                    .at(output.temporary);
        }
    } catch (...) {
        cleanUp();
        throw;
    }

    // Reached once all outputs have passed. The renames lie outside the try block, so a failure
    // here leaves the remaining verified temporaries on disk.
    std::vector<std::string> rebuilt;
    for (const Output& output : outputs) {
        const SourceFile& file = index.files[output.file];
        const std::string path = SliceFilePath(folder, file);
        if (paths.exists(path)) {
            // The damaged file is kept under the first number that rename accepts, such as
            // "name.1", and is not overwritten.
            for (int n = 1;; ++n) {
                if (paths.rename(path, path + "." + std::to_string(n), false))
                    break;
                if (n > 1000)
                    throw RunError(err::PathFileAccess).at(path);
            }
        }
        if (!paths.rename(output.temporary, path, false))
            throw RunError(err::PathFileAccess).at(path);
        rebuilt.push_back(file.name);
    }
    return rebuilt;
}

}  // namespace divaro::recovery
