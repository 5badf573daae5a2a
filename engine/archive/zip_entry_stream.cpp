#include "engine/archive/zip_entry_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/archive/zip_format.h"
#include "platform/file_content.h"

namespace {

constexpr int kEncryptionHeaderSize = 12;

// One table step of CRC-32 without the inversion before and after that zlib's crc32 applies; the
// key update needs this bare form.
std::uint32_t CrcByte(std::uint32_t crc, std::uint8_t byte) {
    static const z_crc_t* const table = get_crc_table();
    return static_cast<std::uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

// Covers a stream dropped without Close. Close clears inflating_, so the inflater is not ended
// twice.
ZipEntryStream::~ZipEntryStream() {
    if (inflating_) {
        inflateEnd(&inflater_);
    }
}

int ZipEntryStream::Open(const Source& source) {
    source_ = source;
    input_.resize(kReadBufferSize);
    inputPosition_ = 0;
    inputLength_ = 0;
    readOffset_ = source.dataOffset;
    remainingIn_ = source.compressedSize;
    remainingOut_ = source.uncompressedSize;
    crc_ = 0;
    streamEnded_ = false;
    headerToSkip_ = 0;
    if (source.encrypted) {
        // The fixed starting keys of traditional PKWARE encryption; no password bytes are mixed
        // in.
        keys_[0] = 0x12345678;
        keys_[1] = 0x23456789;
        keys_[2] = 0x34567890;
        headerToSkip_ = kEncryptionHeaderSize;
    }
    if (source.method == kZipMethodDeflated) {
        inflater_ = z_stream{};
        // Negative window bits select raw deflate, since ZIP entries carry no zlib header or
        // trailer.
        if (inflateInit2(&inflater_, -MAX_WBITS) != Z_OK) {
            return kZipEntryNoMemory;
        }
        inflating_ = true;
    }
    open_ = true;
    return kZipEntryOk;
}

std::uint8_t ZipEntryStream::DecryptByte(std::uint8_t cipher) {
    const std::uint32_t temp = (keys_[2] | 2) & 0xFFFF;
    const auto plain = static_cast<std::uint8_t>(cipher ^ ((temp * (temp ^ 1)) >> 8));
    // The keys advance with the plain byte, so each byte must be decrypted exactly once and in
    // file order.
    keys_[0] = CrcByte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = CrcByte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
    return plain;
}

int ZipEntryStream::Fill() {
    while (inputPosition_ >= inputLength_ && remainingIn_ > 0) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), remainingIn_));
        if (!platform::ReadAt(source_.fd, readOffset_, input_.data(), chunk)) {
            return kZipEntryReadError;
        }
        readOffset_ += chunk;
        remainingIn_ -= chunk;
        inputPosition_ = 0;
        inputLength_ = chunk;
        if (!source_.encrypted) {
            break;
        }
        for (std::size_t i = 0; i < chunk; ++i) {
            input_[i] = DecryptByte(input_[i]);
        }
        while (headerToSkip_ > 0 && inputPosition_ < inputLength_) {
            --headerToSkip_;
            if (headerToSkip_ == 0 && input_[inputPosition_] != source_.checkByte) {
                return kZipEntryBadPassword;
            }
            ++inputPosition_;
        }
    }
    if (headerToSkip_ > 0) {
        return kZipEntryBadArchive;  // shorter than its encryption header
    }
    return kZipEntryOk;
}

long ZipEntryStream::Read(std::span<std::uint8_t> out) {
    if (!open_) {
        return kZipEntryBadArgument;
    }
    std::size_t produced = 0;
    // With 100 declared bytes left, a 16,384-byte buffer gets at most 100.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remainingOut_));
    while (produced < wanted) {
        if (const int filled = Fill(); filled != kZipEntryOk) {
            return filled;
        }
        const std::size_t available = inputLength_ - inputPosition_;
        if (source_.method == kZipMethodStored) {
            const std::size_t count = std::min(available, wanted - produced);
            // The stored data ended before the declared size; the caller gets the short count.
            if (count == 0) {
                break;
            }
            std::memcpy(out.data() + produced, input_.data() + inputPosition_, count);
            inputPosition_ += count;
            produced += count;
            continue;
        }
        if (streamEnded_) {
            break;
        }
        inflater_.next_in = input_.data() + inputPosition_;
        inflater_.avail_in = static_cast<uInt>(available);
        inflater_.next_out = out.data() + produced;
        inflater_.avail_out = static_cast<uInt>(wanted - produced);
        const int status = inflate(&inflater_, Z_SYNC_FLUSH);
        const std::size_t made = (wanted - produced) - inflater_.avail_out;
        // Input that inflate did not take stays in the buffer for the next round or the next Read.
        inputPosition_ = inputLength_ - inflater_.avail_in;
        produced += made;
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
        } else if (status == Z_BUF_ERROR) {
            // Z_BUF_ERROR only says that no progress was possible. While compressed data remains,
            // the next Fill supplies more and the loop goes on.
            if (inputPosition_ >= inputLength_ && remainingIn_ == 0) {
                break;  // the compressed data ran out
            }
        } else if (status != Z_OK) {
            return kZipEntryBadArchive;
        }
    }
    crc_ = static_cast<std::uint32_t>(crc32(crc_, out.data(), static_cast<uInt>(produced)));
    remainingOut_ -= produced;
    // Also reached by the first Read of an entry with declared size 0. A failure here replaces the
    // byte count, so the last block is reported as an error although `out` was filled.
    if (remainingOut_ == 0 && source_.method == kZipMethodDeflated) {
        if (const int ends = CheckStreamEnds(); ends != kZipEntryOk) {
            return ends;
        }
    }
    return static_cast<long>(produced);
}

int ZipEntryStream::CheckStreamEnds() {
    while (!streamEnded_) {
        if (const int filled = Fill(); filled != kZipEntryOk) {
            return filled;
        }
        // A single spare byte of output is enough to tell: if inflate fills it, the stream is
        // longer than declared. Z_OK without output means that the end marker needs more input.
        std::uint8_t extra = 0;
        inflater_.next_in = input_.data() + inputPosition_;
        inflater_.avail_in = static_cast<uInt>(inputLength_ - inputPosition_);
        inflater_.next_out = &extra;
        inflater_.avail_out = 1;
        const int status = inflate(&inflater_, Z_SYNC_FLUSH);
        inputPosition_ = inputLength_ - inflater_.avail_in;
        if (inflater_.avail_out == 0) {
            return kZipEntryBadArchive;  // more data than the entry declares
        }
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
        } else if (status != Z_OK) {
            break;  // no further output: a missing end marker is left to the CRC check
        }
    }
    return kZipEntryOk;
}

int ZipEntryStream::Close() {
    if (!open_) {
        return kZipEntryBadArgument;
    }
    // A second Close finds the stream closed and returns kZipEntryBadArgument.
    open_ = false;
    const bool complete = remainingOut_ == 0;
    if (inflating_) {
        inflateEnd(&inflater_);
        inflating_ = false;
    }
    return complete && crc_ != source_.crc ? kZipEntryCrcMismatch : kZipEntryOk;
}
