#pragma once

#include <mspack.h>

#include <string>

// The file and memory functions the cabinet decoder works through. Paths reach them in the encoded ANSI
// form and are decoded before use. The decoder opens cabinets for reading only; an open for writing hands
// out the target file the copy step has already created (and keeps owning), and nothing else.
class CabinetSystem {
public:
    CabinetSystem();
    CabinetSystem(const CabinetSystem&) = delete;
    CabinetSystem& operator=(const CabinetSystem&) = delete;

    mspack_system* Functions() { return &binding_.functions; }

    // The target that an open for writing of `name` hands out, until ClearTarget.
    void SetTarget(int fd, std::string name);
    void ClearTarget();

    // The system error number of the last failed open or write; 0 when none failed.
    int LastSystemError() const { return lastSystemError_; }
    void ClearSystemError() { lastSystemError_ = 0; }

private:
    struct Binding {
        mspack_system functions;  // first: the decoder hands back its address
        CabinetSystem* owner;
    };

    static CabinetSystem& Owner(mspack_system* functions);
    static mspack_file* Open(mspack_system* self, const char* filename, int mode);
    static void Close(mspack_file* file);
    static int Read(mspack_file* file, void* buffer, int bytes);
    static int Write(mspack_file* file, void* buffer, int bytes);
    static int Seek(mspack_file* file, off_t offset, int mode);
    static off_t Tell(mspack_file* file);
    static void Message(mspack_file* file, const char* format, ...);
    static void* Alloc(mspack_system* self, size_t bytes);
    static void Free(void* pointer);
    static void Copy(void* source, void* destination, size_t bytes);

    Binding binding_;
    int targetFd_ = -1;
    std::string targetName_;
    int lastSystemError_ = 0;
};
