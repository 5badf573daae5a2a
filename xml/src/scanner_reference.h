#pragma once

// The bare state machine fed one event per byte, without the drivers' shortcuts: the reference that
// tests and the fuzz target hold the drivers against.

#include <cstddef>
#include <memory>

#include "scanner_classifier.h"
#include "scanner_context.h"

inline int ScanEachByte(const unsigned char* data, size_t size, const QXHandlerTable& handler) {
    ScanMachine* machine = AcquireScanner();
    if (machine == nullptr) {
        return -1;
    }
    auto context = std::make_unique<ScanContext>();
    context->machine = machine;
    context->handler = handler;
    context->openTags.reset(TagStackCreate());
    context->attributes.reset(HashtableCreate());
    int result = 0;
    for (size_t i = 0; i < size && result == 0; ++i) {
        result = machine->Feed(*context, ClassifyByte(data[i]), data[i]) < 0 ? -1 : 0;
    }
    if (result == 0) {
        result = machine->Feed(*context, EventClass::EvEnd, 0) < 0 ? -1 : 0;
    }
    ReleaseScanner(machine);
    return result;
}
