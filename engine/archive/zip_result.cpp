/*
 * Keeps the last result of the ZIP code for the whole process and turns result codes into English
 * texts. SetZipLastResult and ZipLastResult share one atomic value, and GetZipResultText reads it
 * when given kZipLastResult.
 */
#include "engine/archive/zip_result.h"

#include <atomic>

namespace {

// The value is created on first use, so it is ready even for code that runs during static
// initialization. It is shared by all threads: one thread may read a result that another has just
// stored.
std::atomic<ZipResult>& LastResult() {
    static std::atomic<ZipResult> result{kZipOk};
    return result;
}

// Returns string literals, which stay valid for the whole run; an unlisted code gets the default
// text.
const char* ResultText(ZipResult code) {
    switch (code) {
        case 0x0:
            return "Success";
        case 0x100:
            return "Culdn't duplicate handle";
        case 0x200:
            return "Couldn't create/open file";
        case 0x300:
            return "Failed to allocate memory";
        case 0x400:
            return "Error writing to file";
        case 0x500:
            return "File not found in the zipfile";
        case 0x600:
            return "Still more data to unzip";
        case 0x700:
            return "Zipfile is corrupt or not a zipfile";
        case 0x800:
            return "Error reading file";
        case 0x1000:
            return "Correct password required";
        case 0x10000:
            return "Caller: faulty arguments";
        case 0x20000:
            return "Caller: can only get memory of a memory zipfile";
        case 0x30000:
            return "Caller: not enough space allocated for memory zipfile";
        case 0x40000:
            return "Caller: there was a previous error";
        case 0x50000:
            return "Caller: additions to the zip have already been ended";
        case 0x60000:
            return "Zip-bug: the anticipated size turned out wrong";
        case 0x70000:
            return "Caller: the file had already been partially unzipped";
        case 0x80000:
            return "Caller: mixing creation and opening of zip";
        case 0x1000000:
            return "Zip-bug: internal initialisation not completed";
        case 0x2000000:
            return "Zip-bug: trying to seek the unseekable";
        case 0x4000000:
            return "Zip-bug: tried to change mind, but not allowed";
        case 0x5000000:
            return "Zip-bug: an internal error during flation";
        default:
            return "unknown zip result code";
    }
}

}  // namespace

std::string GetZipResultText(ZipResult code) {
    // kZipLastResult (1) is a request and not a result, so it is replaced by the stored code
    // before the lookup; a stored 0x700 gives the text for a corrupt file.
    return ResultText(code == kZipLastResult ? ZipLastResult() : code);
}

ZipResult ZipLastResult() {
    return LastResult().load();
}

void SetZipLastResult(ZipResult code) {
    LastResult().store(code);
}
