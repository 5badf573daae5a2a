#pragma once

#include <cstddef>
#include <cstdio>

#include "qxxml/QXParser.h"

// Byte-level XML scanner: a classifier maps each byte to an event class, a table-driven machine of 32
// states turns the events into the handler's five events. All parse state lives in a per-parse context,
// so parses on different threads (or a parse started from a handler) do not meet.

// Event classes; their numbers are the column order of the state tables.
enum class EventClass : unsigned char {
    EvLess,
    EvGreater,
    EvOpenBracket,
    EvCloseBracket,
    EvQuestion,
    EvBang,
    EvHyphen,
    EvSpace,
    EvSlash,
    EvEquals,
    EvApostrophe,
    EvQuote,
    EvNameChar,
    EvOther,
    EvEnd,
};
inline constexpr size_t kEventClassCount = 15;

enum class ScanState : unsigned char {
    Prolog,
    PrologTagOpen,
    ContentTagOpen,
    PiBody,
    PiQuestion,
    MarkupDeclOpen,
    CommentOpenHyphen,
    CommentBody,
    CommentHyphen,
    CommentHyphenHyphen,
    DeclKeyword,
    DoctypeBody,
    DoctypeSubset,
    CdataKeyword,
    CdataBody,
    CdataBracket,
    CdataBracketBracket,
    StartTagName,
    TagSpace,
    AttrName,
    AttrNameSpace,
    AttrEquals,
    AposValueStart,
    AposValue,
    QuoteValueStart,
    QuoteValue,
    AttrValueEnd,
    EmptyTagSlash,
    EndTagName,
    Content,
    Finished,
    Failed,
};
inline constexpr size_t kScanStateCount = 32;

struct ScanContext;

// One machine instance: the current state and the entry point that feeds it an event.
class ScanMachine {
public:
    ScanState state() const { return m_state; }
    void SetState(ScanState state) { m_state = state; }
    // Runs the current state's transition for the event; 0 to go on, -1 when the input is refused.
    int Feed(ScanContext& context, EventClass event, unsigned char byte);

private:
    ScanState m_state = ScanState::Prolog;
};

// Hands out a machine instance in state Prolog, or none while five are in use (in the whole process).
ScanMachine* AcquireScanner();
void ReleaseScanner(ScanMachine* machine);

// How runs of a text in memory reach the handler's characters: copied into a writable buffer, or in
// place for a handler that never writes into what it is given.
enum class TextHandover { Copied, InPlace };

// Parses `length` bytes of `text` (0: up to its terminator) and delivers the events through `handler`.
// 0 when the whole input was accepted, -1 otherwise (also for a missing text or table).
int ScanBuffer(const char* text, size_t length, const QXHandlerTable* handler,
               TextHandover handover = TextHandover::Copied);
// Parses an open stream to its end; the stream is closed in every case. 0 or -1 as ScanBuffer.
int ScanFile(FILE* stream, const QXHandlerTable* handler);
