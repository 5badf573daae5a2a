#include "engine/archive/cabinet_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/archive/ansi_path_codec.h"
#include "engine/common/text_conversion.h"
#include "platform/checked_file.h"
#include "platform/file_content.h"

namespace {

// What the decoder holds as an open file.
struct OpenFile {
    int fd;
    bool owned;
    CabinetSystem* system;
};

OpenFile* AsOpenFile(mspack_file* file) {
    return reinterpret_cast<OpenFile*>(file);
}

}  // namespace

CabinetSystem::CabinetSystem() {
    binding_.functions = mspack_system{};
    binding_.functions.open = &CabinetSystem::Open;
    binding_.functions.close = &CabinetSystem::Close;
    binding_.functions.read = &CabinetSystem::Read;
    binding_.functions.write = &CabinetSystem::Write;
    binding_.functions.seek = &CabinetSystem::Seek;
    binding_.functions.tell = &CabinetSystem::Tell;
    binding_.functions.message = &CabinetSystem::Message;
    binding_.functions.alloc = &CabinetSystem::Alloc;
    binding_.functions.free = &CabinetSystem::Free;
    binding_.functions.copy = &CabinetSystem::Copy;
    binding_.functions.null_ptr = nullptr;
    binding_.owner = this;
}

void CabinetSystem::SetTarget(int fd, std::string name) {
    targetFd_ = fd;
    targetName_ = std::move(name);
}

void CabinetSystem::ClearTarget() {
    targetFd_ = -1;
    targetName_.clear();
}

CabinetSystem& CabinetSystem::Owner(mspack_system* functions) {
    return *reinterpret_cast<Binding*>(functions)->owner;
}

mspack_file* CabinetSystem::Open(mspack_system* self, const char* filename, int mode) {
    CabinetSystem& system = Owner(self);
    int fd = -1;
    bool owned = false;
    if (mode == MSPACK_SYS_OPEN_READ) {
        const std::string path = WideToAnsi(DecodeAnsiPath(filename));
        fd = platform::OpenForReading(path).Release();
        if (fd < 0) {
            system.lastSystemError_ = errno;
            return nullptr;
        }
        owned = true;
    } else if (mode == MSPACK_SYS_OPEN_WRITE && system.targetFd_ >= 0 && system.targetName_ == filename) {
        fd = system.targetFd_;
    } else {
        return nullptr;
    }
    auto* file = new (std::nothrow) OpenFile{fd, owned, &system};
    if (file == nullptr && owned) {
        const UniqueFd closing(fd);
    }
    return reinterpret_cast<mspack_file*>(file);
}

void CabinetSystem::Close(mspack_file* file) {
    OpenFile* open = AsOpenFile(file);
    if (open == nullptr) {
        return;
    }
    if (open->owned) {
        const UniqueFd closing(open->fd);
    }
    delete open;
}

int CabinetSystem::Read(mspack_file* file, void* buffer, int bytes) {
    OpenFile* open = AsOpenFile(file);
    if (bytes <= 0) {
        return 0;
    }
    const long got =
        platform::ReadUpTo(open->fd, buffer, static_cast<std::size_t>(bytes), open->system->lastSystemError_);
    return static_cast<int>(got);
}

int CabinetSystem::Write(mspack_file* file, void* buffer, int bytes) {
    OpenFile* open = AsOpenFile(file);
    if (bytes <= 0) {
        return 0;
    }
    if (const int error = platform::WriteAll(open->fd, buffer, static_cast<std::size_t>(bytes)); error != 0) {
        open->system->lastSystemError_ = error;
        return -1;
    }
    return bytes;
}

int CabinetSystem::Seek(mspack_file* file, off_t offset, int mode) {
    platform::SeekFrom from = platform::SeekFrom::kStart;
    if (mode == MSPACK_SYS_SEEK_CUR) {
        from = platform::SeekFrom::kCurrent;
    } else if (mode == MSPACK_SYS_SEEK_END) {
        from = platform::SeekFrom::kEnd;
    } else if (mode != MSPACK_SYS_SEEK_START) {
        return -1;
    }
    return platform::Seek(AsOpenFile(file)->fd, offset, from) < 0 ? -1 : 0;
}

off_t CabinetSystem::Tell(mspack_file* file) {
    return static_cast<off_t>(platform::Seek(AsOpenFile(file)->fd, 0, platform::SeekFrom::kCurrent));
}

void CabinetSystem::Message(mspack_file*, const char*, ...) {}

void* CabinetSystem::Alloc(mspack_system*, size_t bytes) {
    return std::malloc(bytes);
}

void CabinetSystem::Free(void* pointer) {
    std::free(pointer);
}

void CabinetSystem::Copy(void* source, void* destination, size_t bytes) {
    std::memmove(destination, source, bytes);
}
