#include "engine/archive/cabinet_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/archive/ansi_path_codec.h"
#include "engine/common/text_conversion.h"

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
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
        ::close(fd);
    }
    return reinterpret_cast<mspack_file*>(file);
}

void CabinetSystem::Close(mspack_file* file) {
    OpenFile* open = AsOpenFile(file);
    if (open == nullptr) {
        return;
    }
    if (open->owned) {
        ::close(open->fd);
    }
    delete open;
}

int CabinetSystem::Read(mspack_file* file, void* buffer, int bytes) {
    OpenFile* open = AsOpenFile(file);
    auto* out = static_cast<char*>(buffer);
    int total = 0;
    while (total < bytes) {
        const ssize_t got = ::read(open->fd, out + total, static_cast<std::size_t>(bytes - total));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            open->system->lastSystemError_ = errno;
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<int>(got);
    }
    return total;
}

int CabinetSystem::Write(mspack_file* file, void* buffer, int bytes) {
    OpenFile* open = AsOpenFile(file);
    const auto* in = static_cast<const char*>(buffer);
    int total = 0;
    while (total < bytes) {
        const ssize_t written = ::write(open->fd, in + total, static_cast<std::size_t>(bytes - total));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            open->system->lastSystemError_ = written < 0 ? errno : ENOSPC;
            return -1;
        }
        total += static_cast<int>(written);
    }
    return total;
}

int CabinetSystem::Seek(mspack_file* file, off_t offset, int mode) {
    int whence = SEEK_SET;
    if (mode == MSPACK_SYS_SEEK_CUR) {
        whence = SEEK_CUR;
    } else if (mode == MSPACK_SYS_SEEK_END) {
        whence = SEEK_END;
    } else if (mode != MSPACK_SYS_SEEK_START) {
        return -1;
    }
    return ::lseek(AsOpenFile(file)->fd, offset, whence) < 0 ? -1 : 0;
}

off_t CabinetSystem::Tell(mspack_file* file) {
    return ::lseek(AsOpenFile(file)->fd, 0, SEEK_CUR);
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
