#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

// The data of one ZIP entry, read from the archive file and delivered as uncompressed bytes: stored or
// deflated (raw inflate), optionally under traditional PKWARE encryption with the empty password. Never
// delivers more than the entry's declared size; the CRC-32 of the output is checked at Close.
class ZipEntryStream {
public:
    struct Source {
        int fd = -1;
        std::uint64_t dataOffset = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        bool encrypted = false;
        std::uint8_t checkByte = 0;
    };

    static constexpr std::size_t kReadBufferSize = 16384;

    ZipEntryStream() = default;
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;
    ~ZipEntryStream();

    // kZipEntryOk, or kZipEntryNoMemory when the inflater cannot start.
    int Open(const Source& source);

    // Fills up to `out.size()` bytes: the count delivered (0 at the end, or when the data ran out), or a
    // negative entry-reader result: kZipEntryReadError, kZipEntryBadArchive for corrupt data or data that
    // goes on past the declared size, kZipEntryBadPassword for a failed check byte.
    long Read(std::span<std::uint8_t> out);

    // True once every declared byte was delivered.
    bool AtEnd() const { return remainingOut_ == 0; }

    // kZipEntryCrcMismatch when every byte was delivered and the CRC-32 differs, else kZipEntryOk.
    int Close();

private:
    // Reads the next chunk of compressed data, decrypted, skipping the encryption header.
    int Fill();
    std::uint8_t DecryptByte(std::uint8_t cipher);
    // After the last declared byte: kZipEntryBadArchive when the deflate stream still yields data.
    int CheckStreamEnds();

    Source source_;
    bool open_ = false;
    std::vector<std::uint8_t> input_;
    std::size_t inputPosition_ = 0;
    std::size_t inputLength_ = 0;
    std::uint64_t readOffset_ = 0;
    std::uint64_t remainingIn_ = 0;
    std::uint64_t remainingOut_ = 0;
    std::uint32_t crc_ = 0;
    z_stream inflater_{};
    bool inflating_ = false;
    bool streamEnded_ = false;
    std::uint32_t keys_[3] = {0, 0, 0};
    int headerToSkip_ = 0;
};
