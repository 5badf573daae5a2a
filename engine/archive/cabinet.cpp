#include "engine/archive/cabinet.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive/ansi_path_codec.h"
#include "engine/archive/cabinet_system.h"
#include "engine/archive/entry_name.h"
#include "engine/archive/file_time.h"
#include "engine/archive/folder_tree.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "platform/contained_folder.h"
#include "platform/disk_space.h"
#include "platform/file_content.h"

namespace {

constexpr std::size_t kMaxEncodedPath = 255;
// Of the attributes kept (read-only, hidden, system, archive) only read-only has a meaning here.
constexpr int kCabinetAttributeReadOnly = 0x01;
constexpr int kCabinetTimeIsUtc = 0x100;

int FdiCodeOf(int mspack_error) {
    switch (mspack_error) {
        case MSPACK_ERR_OPEN:
            return kFdiCabinetNotFound;
        case MSPACK_ERR_SIGNATURE:
            return kFdiNotACabinet;
        case MSPACK_ERR_NOMEMORY:
            return kFdiAllocationFailed;
        case MSPACK_ERR_DECRUNCH:
            return kFdiDecompressionFailed;
        case MSPACK_ERR_WRITE:
            return kFdiTargetFile;
        default:
            return kFdiCorruptCabinet;
    }
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Closes a cabinet (and the cabinets appended to it) at its end.
class CabinetCloser {
public:
    CabinetCloser(mscab_decompressor* decoder, mscabd_cabinet* cabinet)
        : decoder_(decoder), cabinet_(cabinet) {}
    CabinetCloser(const CabinetCloser&) = delete;
    CabinetCloser& operator=(const CabinetCloser&) = delete;
    ~CabinetCloser() { decoder_->close(decoder_, cabinet_); }

private:
    mscab_decompressor* decoder_;
    mscabd_cabinet* cabinet_;
};

// The copy of one cabinet set into the context's destination.
class CabinetCopy {
public:
    CabinetCopy(FdiContext& context, std::string cabinet_folder)
        : context_(context), cabinetFolder_(std::move(cabinet_folder)) {}

    int Run(const std::string& name);

private:
    enum class Step { kCopied, kSkipped, kAbort };

    int Fail(int code) {
        context_.lastError = code;
        context_.failed = true;
        return 0;
    }
    void RecordDecoderError(int code) {
        context_.error.erfOper = code;
        context_.error.erfType = context_.system->LastSystemError();
        context_.error.fError = true;
        context_.failed = true;
    }
    // The path of a cabinet beside the first one; it stays valid while the cabinet is open.
    const char* CabinetPath(const std::string& name) {
        return openedPaths_.emplace_back(cabinetFolder_ + name).c_str();
    }
    // Opens and appends the cabinets that continue `cabinet`; false when the set must not be processed.
    bool AppendNextCabinets(mscabd_cabinet* cabinet, const std::string& first_name);
    bool DeclaredSizeFits(const mscabd_cabinet* cabinet, const std::string& folder) const;
    Step CopyFile(const platform::ContainedFolder& folder, mscabd_file* file);

    FdiContext& context_;
    std::string cabinetFolder_;
    std::deque<std::string> openedPaths_;
    bool nextCabinetMissing_ = false;
};

int CabinetCopy::Run(const std::string& name) {
    mscab_decompressor* decoder = context_.decoder;
    context_.system->ClearSystemError();
    mscabd_cabinet* cabinet = decoder->open(decoder, CabinetPath(name));
    if (cabinet == nullptr) {
        RecordDecoderError(FdiCodeOf(decoder->last_error(decoder)));
        return 0;
    }
    const CabinetCloser closer(decoder, cabinet);
    if (!AppendNextCabinets(cabinet, name)) {
        return 0;
    }
    const std::string destination = WideToAnsi(DecodeAnsiPath(context_.destination));
    if (!DeclaredSizeFits(cabinet, destination)) {
        return Fail(kFdiTargetFile);
    }
    int error = 0;
    const std::optional<platform::ContainedFolder> folder =
        platform::ContainedFolder::Open(destination, error);
    if (!folder) {
        context_.error.erfType = error;
        return Fail(kFdiTargetFile);
    }
    for (mscabd_file* file = cabinet->files; file != nullptr; file = file->next) {
        if (CopyFile(*folder, file) == Step::kAbort) {
            return 0;
        }
    }
    return context_.failed ? 0 : 1;
}

bool CabinetCopy::AppendNextCabinets(mscabd_cabinet* cabinet, const std::string& first_name) {
    mscab_decompressor* decoder = context_.decoder;
    std::vector<std::string> seen{Upper(first_name)};
    mscabd_cabinet* tail = cabinet;
    while ((tail->flags & MSCAB_HDR_NEXTCAB) != 0 && tail->nextname != nullptr) {
        const std::string next = tail->nextname;
        // The name comes from the cabinet: a plain file name beside the first cabinet, or the copy aborts.
        if (next.size() > kMaxEncodedPath || !IsSafeFileName(next) || next.find('<') != std::string::npos) {
            context_.error.erfOper = kFdiUserAbort;
            context_.error.fError = true;
            context_.failed = true;
            return false;
        }
        if (std::find(seen.begin(), seen.end(), Upper(next)) != seen.end()) {
            break;
        }
        seen.push_back(Upper(next));
        context_.nextCabinet = next;
        mscabd_cabinet* continuation = decoder->open(decoder, CabinetPath(next));
        if (continuation == nullptr) {
            // Only files that span into it need it; their extraction fails.
            nextCabinetMissing_ = true;
            break;
        }
        if (decoder->append(decoder, tail, continuation) != MSPACK_ERR_OK) {
            decoder->close(decoder, continuation);
            break;
        }
        tail = continuation;
    }
    return true;
}

bool CabinetCopy::DeclaredSizeFits(const mscabd_cabinet* cabinet, const std::string& folder) const {
    std::uint64_t declared = 0;
    for (const mscabd_file* file = cabinet->files; file != nullptr; file = file->next) {
        declared += file->length;
    }
    if (declared > context_.options.maxUnpackedBytes) {
        return false;
    }
    const std::optional<std::uint64_t> available = platform::CurrentDiskSpace().AvailableBytes(folder);
    return !available || declared <= *available;
}

CabinetCopy::Step CabinetCopy::CopyFile(const platform::ContainedFolder& folder, mscabd_file* file) {
    const std::string cleaned = CleanEntryName(Utf8ToAnsi(file->filename != nullptr ? file->filename : ""));
    const std::optional<std::vector<std::string>> parts = SplitEntryName(cleaned);
    if (!parts || parts->empty()) {
        Fail(kFdiTargetFile);  // it cannot be created inside the destination
        return Step::kAbort;
    }
    std::string relative;
    for (const std::string& part : *parts) {
        relative += relative.empty() ? part : "/" + part;
    }
    const std::string target = context_.destination + EncodeAnsiPath(Utf8ToWide(relative));
    if (target.size() > kMaxEncodedPath) {
        Fail(kFdiPathTooLong);
        return Step::kSkipped;
    }
    if (file->folder != nullptr && MSCABD_COMP_METHOD(file->folder->comp_type) > MSCAB_COMP_LZX) {
        RecordDecoderError(kFdiUnknownCompression);
        return Step::kAbort;
    }
    int error = 0;
    const UniqueFd output =
        folder.CreateFile(*parts, 0644, platform::ContainedFolder::Existing::kReplace, error);
    if (!output.Valid()) {
        context_.error.erfType = error;
        Fail(kFdiTargetFile);
        return Step::kAbort;
    }
    mscab_decompressor* decoder = context_.decoder;
    context_.system->SetTarget(output.Get(), target);
    const int extracted = decoder->extract(decoder, file, target.c_str());
    context_.system->ClearTarget();
    if (extracted != MSPACK_ERR_OK) {
        RecordDecoderError(nextCabinetMissing_ ? kFdiCabinetNotFound : FdiCodeOf(extracted));
        return Step::kAbort;
    }
    const bool utc = (file->attribs & kCabinetTimeIsUtc) != 0;
    const FileTime written = CalendarToFileTime(file->date_y, file->date_m, file->date_d, file->time_h,
                                                file->time_m, file->time_s, utc);
    if (written != 0) {
        platform::SetFileTimes(output.Get(), std::nullopt, FileTimeToTimespec(written));
    }
    if ((file->attribs & kCabinetAttributeReadOnly) != 0) {
        platform::DropWritePermission(output.Get());
    }
    return Step::kCopied;
}

}  // namespace

FdiContext::FdiContext() = default;

FdiContext::~FdiContext() {
    DestroyFdiContext(*this);
}

int CreateFdiContext(FdiContext& context) {
    if (context.decoder != nullptr) {
        return 0;
    }
    if (!context.library) {
        context.library = platform::MspackLibrary::Load();
        if (!context.library) {
            context.error.fError = true;
            context.error.erfOper = kFdiLibraryMissing;
            return 0;
        }
    }
    context.system = std::make_unique<CabinetSystem>();
    context.decoder = context.library->CreateCabDecompressor(context.system->Functions());
    if (context.decoder == nullptr) {
        context.error.fError = true;
        context.error.erfOper = kFdiAllocationFailed;
        return 0;
    }
    return 1;
}

int ExtractCabinetFiles(FdiContext& context, const std::string& cabinet, const std::string& folder) {
    if (context.decoder == nullptr) {
        return 0;
    }
    context.lastError = 0;
    const auto fail = [&context](int code) {
        context.lastError = code;
        context.failed = true;
        return 0;
    };
    std::string destination = EncodeAnsiPath(Utf8ToWide(folder));
    if (destination.size() > kMaxEncodedPath) {
        return fail(kFdiPathTooLong);
    }
    if (destination.size() > 1 && destination.back() != '/') {
        destination += '/';
    }
    const std::string encoded_cabinet = EncodeAnsiPath(Utf8ToWide(cabinet));
    const std::size_t cut = encoded_cabinet.rfind('/');
    const std::string name = cut == std::string::npos ? std::string() : encoded_cabinet.substr(cut + 1);
    const std::string cabinet_folder =
        cut == std::string::npos ? std::string() : encoded_cabinet.substr(0, cut + 1);
    if (name.size() > kMaxEncodedPath || cabinet_folder.size() > kMaxEncodedPath) {
        return fail(kFdiPathTooLong);
    }
    if (destination.empty() || name.empty() || cabinet_folder.empty()) {
        return fail(kFdiInvalidParameters);
    }
    if (HoldsEncodedRun(name)) {
        return fail(kFdiUnicodeCabinetName);
    }
    if (const int created = CreateFolderTreeA(destination); created != 0) {
        context.error.erfType = created;
        return fail(kFdiTargetFile);
    }
    context.destination = destination;
    context.nextCabinet = name;
    return CabinetCopy(context, cabinet_folder).Run(name);
}

void DestroyFdiContext(FdiContext& context) {
    if (context.decoder != nullptr) {
        context.library->DestroyCabDecompressor(context.decoder);
        context.decoder = nullptr;
    }
    context.system.reset();
    context.library.reset();
}

const char* GetFdiErrorName(const FdiContext& context) {
    switch (context.lastError != 0 ? context.lastError : context.error.erfOper) {
        case 0:
            return "Success";
        case 1:
            return "Cabinet file (or part of splitted CAB) not found";
        case 2:
            return "Not a cabinet";
        case 3:
            return "Unknown cabinet version";
        case 4:
            return "Corrupt cabinet";
        case 5:
            return "Memory allocation failed";
        case 6:
            return "Unknown compression type";
        case 7:
            return "Failure decompressing data";
        case 8:
            return "Failure writing to target file";
        case 9:
            return "Cabinets in set have different RESERVE sizes";
        case 10:
            return "Cabinet returned on fdintNEXT_CABINET is incorrect";
        case 11:
            return "User aborted";
        case 1000:
            return "Could not load Cabinet.dll";
        case 1001:
            return "Invalid parameters";
        case 1002:
            return "The filename of the CAB file must NEVER contain Unicode characters!";
        case 1003:
            return "Extracting Unicode paths requires Windows NT, 2000, XP or higher.";
        case 1004:
            return "The specified resource could not be opened.";
        case 1005:
            return "The path is too long. (Max 250 Ansii characters or approx 100 Unicode characters).";
        default:
            return "Unknown error";
    }
}

std::string GetCabinetErrorText(const FdiContext& context) {
    if (context.lastError == 0 && !context.error.fError) {
        return "Success";
    }
    std::string text = GetFdiErrorName(context);
    if (context.error.erfType != 0) {
        const char* explanation = ::strerrordesc_np(context.error.erfType);
        text += "\nError " + std::to_string(context.error.erfType) + ": " +
                (explanation != nullptr ? explanation : "Windows has no explanation for this error code.");
    }
    return text;
}

int ExtractCabinet(const std::string& cabinet, const std::string& folder, const UnpackOptions& options) {
    if (CreateFolderTree(folder) != 0) {
        return 0;
    }
    FdiContext context;
    context.options = options;
    if (CreateFdiContext(context) == 0) {
        if (options.agentLog) {
            DebugLog("Decrypt ERROR: Could not create FDI context: %s", GetCabinetErrorText(context).c_str());
        }
        DestroyFdiContext(context);
        return 0;
    }
    const int extracted = ExtractCabinetFiles(context, cabinet, folder);
    if (extracted == 0 && options.agentLog) {
        DebugLog("Decrypt ERROR: Not all files could be extracted: %s", GetCabinetErrorText(context).c_str());
    }
    DestroyFdiContext(context);
    return extracted;
}
