#pragma once

// Names of the open start tags, innermost on top. The stack keeps its own copies of the names in one
// growing buffer, so pushing and popping allocate nothing once the stack has grown to its depth.
struct TagStack;

// New empty stack with room for 8 names; none when memory runs out.
TagStack* TagStackCreate();
// Puts a copy of the name on top: 0. A full stack grows by 8 names, or by half its capacity once that is
// more; -1 for a missing name or when memory runs out.
int TagStackPush(TagStack* stack, const char* name);
// The top name, valid until the next push or pop; none when the stack is empty.
const char* TagStackTop(const TagStack* stack);
// Takes the top name off: 0; -1 when the stack is empty.
int TagStackPop(TagStack* stack);
// 1 when the stack holds no name, else 0.
int TagStackIsEmpty(const TagStack* stack);
int TagStackCapacity(const TagStack* stack);
// Frees the names and the stack; nothing for a missing stack.
void TagStackFree(TagStack* stack);
