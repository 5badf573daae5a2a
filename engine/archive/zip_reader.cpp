#include "engine/archive/zip_reader.h"

#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "engine/archive/entry_name.h"
#include "engine/archive/zip_entry_stream.h"
#include "engine/archive/zip_format.h"
#include "engine/common/text_conversion.h"
#include "platform/checked_file.h"
#include "platform/contained_folder.h"
#include "platform/file_content.h"
#include "platform/unique_fd.h"

namespace {

// Upper limit of one read and also the step of the pauses: an entry of 40,000 bytes takes at least
// three blocks (16,384 + 16,384 + 7,232).
constexpr std::size_t kOutputBlockSize = 16384;

std::optional<timespec> TimeOrNone(FileTime time) {
    if (time == 0) {
        return std::nullopt;
    }
    return FileTimeToTimespec(time);
}

}  // namespace

class ZipReader {
public:
    ZipReader(UniqueFd file, const ZipEndRecord& end, const UnpackOptions& options)
        : file_(std::move(file)), end_(end), options_(options) {}

    int EntryCount() const { return end_.entries; }
    bool IsOpen() const { return file_.Valid(); }

    // The folder must not be empty, since back() needs a character; SetUnzipBaseDir checks that.
    // Dropping base_ makes the next extraction open the new folder.
    void SetBaseDir(std::string_view folder) {
        baseDir_.assign(folder);
        if (baseDir_.back() != '/' && baseDir_.back() != '\\') {
            baseDir_ += '/';
        }
        base_.reset();
    }

    // The pointer leads into cached_ and holds until the next successful Describe or Close, so
    // callers copy the description. A hit does not move the cursor.
    const ZipEntryDescription* Cached(int index) const {
        return cached_ && cached_->index == index ? &*cached_ : nullptr;
    }

    ZipResult Describe(int index, ZipEntryDescription& description);
    ZipResult Extract(const ZipEntryDescription& description, std::string_view name);
    ZipResult DeclaredSize(std::uint64_t& total) const;

    void CloseEntry() {
        if (entry_) {
            entry_->Close();
            entry_.reset();
        }
    }

    void Close() {
        CloseEntry();
        file_.Reset();
        base_.reset();
        positioned_ = false;
        cached_.reset();
    }

private:
    std::uint64_t DirectoryStart() const { return end_.prefixBytes + end_.directoryOffset; }
    int GoTo(int index);
    const platform::ContainedFolder* Base();
    void Pause() const {
        if (options_.pause) {
            options_.pause(options_.blockPause);
        } else {
            std::this_thread::sleep_for(options_.blockPause);
        }
    }

    UniqueFd file_;
    ZipEndRecord end_;
    UnpackOptions options_;
    std::string baseDir_;
    std::optional<platform::ContainedFolder> base_;
    bool positioned_ = false;
    int currentIndex_ = 0;
    ZipCentralRecord current_;
    std::optional<ZipEntryDescription> cached_;
    std::uint64_t dataOffset_ = 0;
    std::unique_ptr<ZipEntryStream> entry_;
    std::vector<std::uint8_t> output_;
};

// Defined here because destroying the unique_ptr needs the complete ZipReader, which the header
// only declares.
ZipHandle::ZipHandle() = default;
ZipHandle::~ZipHandle() = default;

// Records vary in length, so an entry is reached only by walking the chain of `next` positions.
// From entry 5, entry 7 costs two reads, while entry 3 starts over and costs four (0, 1, 2, 3);
// the current entry costs none. After a failed read current_ cannot be relied on, so positioned_
// is cleared and the next call starts at the first record.
int ZipReader::GoTo(int index) {
    if (!positioned_ || index < currentIndex_) {
        const int first = ReadZipCentralRecord(file_.Get(), DirectoryStart(), current_);
        if (first != kZipEntryOk) {
            positioned_ = false;
            return first;
        }
        positioned_ = true;
        currentIndex_ = 0;
    }
    while (currentIndex_ < index) {
        const int next = ReadZipCentralRecord(file_.Get(), current_.next, current_);
        if (next != kZipEntryOk) {
            positioned_ = false;
            return next;
        }
        ++currentIndex_;
    }
    return kZipEntryOk;
}

ZipResult ZipReader::Describe(int index, ZipEntryDescription& description) {
    if (GoTo(index) != kZipEntryOk || HasZip64Marker(current_)) {
        return kZipCorrupt;
    }
    const ZipCentralRecord& record = current_;
    const std::uint64_t local_position = end_.prefixBytes + record.localHeaderOffset;
    ZipLocalHeader local;
    if (!ReadZipLocalHeader(file_.Get(), local_position, local) || local.method != record.method ||
        (record.method != kZipMethodStored && record.method != kZipMethodDeflated) ||
        local.nameLength != record.nameLength) {
        return kZipCorrupt;
    }
    if ((local.flags & kZipFlagDataDescriptor) == 0 &&
        (local.crc != record.crc || local.compressedSize != record.compressedSize ||
         local.uncompressedSize != record.uncompressedSize)) {
        return kZipCorrupt;
    }
    const std::uint64_t extra_position = local_position + kZipLocalHeaderSize + local.nameLength;
    std::vector<std::uint8_t> extra(local.extraLength);
    if (!extra.empty() && !platform::ReadAt(file_.Get(), extra_position, extra.data(), extra.size())) {
        return kZipReadFailed;
    }
    ZipEntryDescription result;
    result.index = index;
    // The ANSI code page is UTF-8 here, so names with and without the UTF-8 flag read alike; malformed
    // sequences become U+FFFD.
    result.name = CleanEntryName(Utf8ToAnsi(record.name));
    result.attributes = ZipEntryAttributes(record.versionMadeBy, record.externalAttributes);
    result.permissions =
        ZipEntryPermissions(record.versionMadeBy, record.externalAttributes, result.attributes);
    ZipEntryTimes times;
    times.access = times.creation = times.write =
        DosDateTimeToFileTime(record.dosDate, record.dosTime, false);
    ApplyExtendedTimestamp(extra, times);
    result.accessTime = times.access;
    result.creationTime = times.creation;
    result.writeTime = times.write;
    result.compressedSize = record.compressedSize;
    result.uncompressedSize = record.uncompressedSize;
    dataOffset_ = extra_position + local.extraLength;
    cached_ = result;
    description = std::move(result);
    return kZipOk;
}

const platform::ContainedFolder* ZipReader::Base() {
    if (!base_) {
        int error = 0;
        base_ = platform::ContainedFolder::Open(
            baseDir_.empty() ? std::string_view(".") : std::string_view(baseDir_), error);
    }
    return base_ ? &*base_ : nullptr;
}

ZipResult ZipReader::Extract(const ZipEntryDescription& description, std::string_view name) {
    const std::string cleaned = CleanEntryName(name);
    const std::optional<std::vector<std::string>> parts = SplitEntryName(cleaned);
    const platform::ContainedFolder* base = Base();
    if (!parts || base == nullptr) {
        return kZipCannotOpen;
    }
    if ((description.attributes & kAttributeDirectory) != 0 || EndsWithSeparator(cleaned)) {
        return base->CreateFolders(*parts) == 0 ? kZipOk : kZipCannotOpen;
    }
    int error = 0;
    UniqueFd target = base->CreateFile(*parts, description.permissions,
                                       platform::ContainedFolder::Existing::kRefuseReadOnly, error);
    if (!target.Valid()) {
        return kZipCannotOpen;
    }
    ZipEntryStream::Source source;
    source.fd = file_.Get();
    source.dataOffset = dataOffset_;
    source.compressedSize = current_.compressedSize;
    source.uncompressedSize = current_.uncompressedSize;
    source.method = current_.method;
    source.crc = current_.crc;
    source.encrypted = (current_.flags & kZipFlagEncrypted) != 0;
    source.checkByte = static_cast<std::uint8_t>(
        (current_.flags & kZipFlagDataDescriptor) != 0 ? current_.dosTime >> 8 : current_.crc >> 24);
    entry_ = std::make_unique<ZipEntryStream>();
    if (entry_->Open(source) != kZipEntryOk) {
        CloseEntry();
        return kZipFlationError;
    }
    output_.resize(kOutputBlockSize);
    for (;;) {
        const long delivered = entry_->Read(output_);
        if (delivered == kZipEntryBadPassword) {
            CloseEntry();
            return kZipPassword;
        }
        if (delivered < 0) {
            CloseEntry();
            return kZipFlationError;
        }
        if (delivered > 0) {
            if (platform::WriteAll(target.Get(), output_.data(), static_cast<std::size_t>(delivered)) != 0) {
                CloseEntry();
                return kZipWriteFailed;
            }
            if (options_.blockPause.count() > 0) {
                Pause();
            }
        }
        if (entry_->AtEnd()) {
            platform::SetFileTimes(target.Get(), TimeOrNone(description.accessTime),
                                   TimeOrNone(description.writeTime));
            const int closed = entry_->Close();
            entry_.reset();
            // A CRC mismatch fails the entry, so that the package is fetched again.
            return closed == kZipEntryCrcMismatch ? kZipCorrupt : kZipOk;
        }
        if (delivered == 0) {
            CloseEntry();
            return kZipFlationError;
        }
    }
}

// Walks with a record of its own, so the cursor stays where it is. An unreadable record ends the
// sum early, and the result is still kZipOk with the total so far.
ZipResult ZipReader::DeclaredSize(std::uint64_t& total) const {
    total = 0;
    ZipCentralRecord record;
    std::uint64_t position = DirectoryStart();
    for (int i = 0; i < EntryCount(); ++i) {
        if (ReadZipCentralRecord(file_.Get(), position, record) != kZipEntryOk) {
            break;  // the entry itself fails when it is reached
        }
        total += record.uncompressedSize;
        position = record.next;
    }
    return kZipOk;
}

namespace {

// The reader of a handle fit for use, or the result that refuses it.
ZipResult CheckHandle(ZipHandle* handle, ZipReader*& reader) {
    if (handle == nullptr) {
        return kZipBadArguments;
    }
    // The kind comes before the reader, so a handle of another kind is reported as such even
    // without a reader.
    if (handle->kind != kZipHandleForReading) {
        return kZipWrongHandleKind;
    }
    if (!handle->reader || !handle->reader->IsOpen()) {
        return kZipBadArguments;
    }
    reader = handle->reader.get();
    return kZipOk;
}

}  // namespace

std::unique_ptr<ZipHandle> OpenZip(const std::string& path, const UnpackOptions& options) {
    UniqueFd file = platform::OpenForReading(path);
    const std::optional<platform::FileStatus> info =
        file.Valid() ? platform::StatusOf(file.Get()) : std::nullopt;
    if (!info || !info->regular) {
        SetZipLastResult(kZipCannotOpen);
        return nullptr;
    }
    const std::optional<ZipEndRecord> end = FindZipEndRecord(file.Get(), info->size);
    if (!end) {
        SetZipLastResult(kZipCannotOpen);
        return nullptr;
    }
    auto handle = std::make_unique<ZipHandle>();
    handle->reader = std::make_unique<ZipReader>(std::move(file), *end, options);
    SetZipLastResult(kZipOk);
    return handle;
}

ZipResult SetUnzipBaseDir(ZipHandle* handle, std::string_view folder) {
    ZipReader* reader = nullptr;
    if (const ZipResult checked = CheckHandle(handle, reader); checked != kZipOk) {
        return checked;
    }
    if (folder.empty()) {
        return kZipBadArguments;  // with its separator it would name the root folder
    }
    // Only stores the name; a folder that cannot be opened shows up as kZipCannotOpen from
    // UnzipItem.
    reader->SetBaseDir(folder);
    return kZipOk;
}

ZipResult GetZipItem(ZipHandle* handle, int index, ZipEntryDescription& description) {
    ZipReader* reader = nullptr;
    if (const ZipResult checked = CheckHandle(handle, reader); checked != kZipOk) {
        return checked;
    }
    // With three entries the accepted values are -1 to 2.
    if (index < -1 || index >= reader->EntryCount()) {
        return kZipBadArguments;
    }
    reader->CloseEntry();
    if (index == -1) {
        description = ZipEntryDescription{};
        description.index = reader->EntryCount();
        return kZipOk;
    }
    if (const ZipEntryDescription* cached = reader->Cached(index)) {
        description = *cached;
        return kZipOk;
    }
    return reader->Describe(index, description);
}

ZipResult UnzipItem(ZipHandle* handle, int index, std::string_view name) {
    ZipReader* reader = nullptr;
    if (const ZipResult checked = CheckHandle(handle, reader); checked != kZipOk) {
        return checked;
    }
    reader->CloseEntry();
    if (index < 0 || index >= reader->EntryCount()) {
        return kZipBadArguments;
    }
    ZipEntryDescription description;
    // Describes anew even when the entry is cached, because extraction needs the cursor and data
    // offset that a cached description does not restore.
    if (const ZipResult described = reader->Describe(index, description); described != kZipOk) {
        return described;
    }
    return reader->Extract(description, name);
}

ZipResult GetZipDeclaredSize(ZipHandle* handle, std::uint64_t& total) {
    ZipReader* reader = nullptr;
    if (const ZipResult checked = CheckHandle(handle, reader); checked != kZipOk) {
        return checked;
    }
    return reader->DeclaredSize(total);
}

// Does nothing for a null handle, another kind or a missing reader, and may be called twice.
ZipResult CloseZipArchive(ZipHandle* handle) {
    if (handle != nullptr && handle->kind == kZipHandleForReading && handle->reader) {
        handle->reader->Close();
    }
    return kZipOk;
}

void FreeZipHandle(std::unique_ptr<ZipHandle> handle) {
    handle.reset();
}
