/*
 * Turns the scanner's transitions into handler callbacks, with what must last between bytes kept
 * in the ScanContext. Names, values and keywords gather in its fixed buffers, attributes go into
 * its table, and the names of open elements onto its tag stack, against which end tags are
 * checked. A begin or clear step must run before the appends, and those before the step that uses
 * the text. Functions that take a context and one byte fit the state tables' Transition type; the
 * two Named ones take a whole name for the driver's shortcut.
 */
#pragma once

// The actions the state transitions run. Each returns 0 to go on or -1 to refuse the input; the results
// of the handler's callbacks are not looked at.

#include <cstring>

#include "scanner_context.h"
#include "stringutil.h"

namespace scanner_actions {

inline int StartDocumentOnce(ScanContext& context, unsigned char) {
    if (context.startPending == 1) {
        context.startPending = 0;
        context.handler.startDocument(context.handler.handler);
    }
    return 0;
}

inline int BeginStartTag(ScanContext& context, unsigned char byte) {
    context.tagName.Start(byte);
    // Without the reset, a name the previous element used would be refused as a duplicate in
    // AddAttribute, and the handler would be given the old pairs.
    if (context.attributesAdded) {
        HashtableReset(context.attributes.get(), 1);
        context.attributesAdded = false;
    }
    return 0;
}

// The 100th byte is refused, as tagName holds 99; a NUL is skipped and still returns 0.
inline int AppendName(ScanContext& context, unsigned char byte) {
    return context.tagName.Append(byte);
}

inline int OpenElement(ScanContext& context, unsigned char) {
    // Must be tested before the push, after which ElementOpen is true for every element; only one
    // at the top level finds the stack empty.
    if (!context.ElementOpen()) {
        context.rootSeen = 1;
    }
    if (TagStackPush(context.openTags.get(), context.tagName.c_str(), context.tagName.length()) != 0) {
        return -1;
    }
    context.handler.startElement(context.handler.handler, context.tagName.c_str(), context.attributes.get());
    context.tagName.Clear();
    return 0;
}

// BeginStartTag, the name's bytes and OpenElement in one step, for a name of length bytes (1 to
// kNameSize - 1 name bytes) read straight from the input: the stack's copy is the one handed out.
inline int OpenElementNamed(ScanContext& context, const char* name, size_t length) {
    if (context.attributesAdded) {
        HashtableReset(context.attributes.get(), 1);
        context.attributesAdded = false;
    }
    context.tagName.Clear();
    if (!context.ElementOpen()) {
        context.rootSeen = 1;
    }
    if (TagStackPush(context.openTags.get(), name, length) != 0) {
        return -1;
    }
    context.handler.startElement(context.handler.handler, TagStackTop(context.openTags.get()),
                                 context.attributes.get());
    return 0;
}

inline int EmptyElement(ScanContext& context, unsigned char) {
    // The name is not pushed, so both callbacks read it from tagName, which is cleared only after
    // them.
    context.handler.startElement(context.handler.handler, context.tagName.c_str(), context.attributes.get());
    context.handler.endElement(context.handler.handler, context.tagName.c_str());
    context.tagName.Clear();
    return 0;
}

inline int BeginEndTag(ScanContext& context, unsigned char) {
    context.tagName.Clear();
    return 0;
}

inline int CloseElement(ScanContext& context, unsigned char) {
    TagStack* openTags = context.openTags.get();
    const char* open = TagStackTop(openTags);
    if (open == nullptr) {
        return -1;  // no element open
    }
    const size_t length = context.tagName.length();
    // Lengths go first: an open "ab" against "abc" fails on 2 and 3, and SameBytes reads only
    // bytes that both names have. The pop has to wait, as it changes the top length.
    const bool matches =
        TagStackTopLength(openTags) == length && SameBytes(open, context.tagName.c_str(), length);
    TagStackPop(openTags);
    if (!matches) {
        return -1;
    }
    context.handler.endElement(context.handler.handler, context.tagName.c_str());
    context.tagName.Clear();
    return 0;
}

// BeginEndTag, the name's bytes and CloseElement in one step, as OpenElementNamed; the name handed out
// is the open one it matched, which stays in place until the next push.
inline int CloseElementNamed(ScanContext& context, const char* name, size_t length) {
    context.tagName.Clear();
    TagStack* openTags = context.openTags.get();
    const char* open = TagStackTop(openTags);
    if (open == nullptr) {
        return -1;  // no element open
    }
    const bool matches = TagStackTopLength(openTags) == length && SameBytes(open, name, length);
    TagStackPop(openTags);
    if (!matches) {
        return -1;
    }
    // The pop only moves used back and drops the offset, so open still points at a terminated
    // name.
    context.handler.endElement(context.handler.handler, open);
    return 0;
}

inline int BeginAttrName(ScanContext& context, unsigned char byte) {
    context.attrName.Start(byte);
    return 0;
}

inline int AppendAttrName(ScanContext& context, unsigned char byte) {
    return context.attrName.Append(byte);
}

// An empty value appends nothing, so without this step the attribute would take over the previous
// value.
inline int ClearValue(ScanContext& context, unsigned char) {
    context.attrValue.Clear();
    return 0;
}

inline int AppendValue(ScanContext& context, unsigned char byte) {
    return context.attrValue.Append(byte);
}

inline int AddAttribute(ScanContext& context, unsigned char) {
    PebbleHashtable* table = context.attributes.get();
    if (HashtableContains(table, context.attrName.c_str()) != 0) {
        return -1;
    }
    context.attributesAdded = true;
    char* name = DuplicateString(context.attrName.c_str());
    char* value = DuplicateString(context.attrValue.c_str());
    // After a failed put the two copies still belong to this function, which frees them.
    if (HashtablePut(table, name, value) != 0) {
        delete[] name;
        delete[] value;
        return -1;
    }
    return 0;
}

// The byte is stored in the context because DeliverCharacters takes a writable buffer; the next
// call overwrites it.
inline int DeliverChar(ScanContext& context, unsigned char byte) {
    context.textChar = static_cast<char>(byte);
    context.DeliverCharacters(&context.textChar, 1);
    return 0;
}

inline int DeliverText(ScanContext& context, unsigned char byte) {
    // Once the root has closed, a blank or LF still reaches the handler while "x" is refused, as
    // are bytes from 128 on.
    if (!context.ElementOpen() && context.rootSeen == 1 && IsSpaceChar(byte) == 0) {
        return -1;  // text after the root element
    }
    return DeliverChar(context, byte);
}

inline int DeliverBracketAndChar(ScanContext& context, unsigned char byte) {
    DeliverChar(context, ']');
    return DeliverChar(context, byte);
}

inline int FinishInput(ScanContext& context, unsigned char) {
    if (context.ElementOpen()) {
        return -1;
    }
    context.handler.endDocument(context.handler.handler);
    return 0;
}

inline int BeginKeyword(ScanContext& context, unsigned char byte) {
    context.keyword.Start(byte);
    return 0;
}

inline int AppendKeyword(ScanContext& context, unsigned char byte) {
    return context.keyword.Append(byte);
}

// The keyword has at most 99 characters and its NUL, so the limit of 100 compares whole texts:
// "DOCTYPES" and "doctype" are both refused.
inline int MatchDoctype(ScanContext& context, unsigned char) {
    return std::strncmp(context.keyword.c_str(), "DOCTYPE", kNameSize) == 0 ? 0 : -1;
}

inline int ClearCdataKeyword(ScanContext& context, unsigned char) {
    context.cdataKeyword.Clear();
    return 0;
}

inline int AppendCdataKeyword(ScanContext& context, unsigned char byte) {
    return context.cdataKeyword.Append(byte);
}

inline int MatchCdata(ScanContext& context, unsigned char) {
    return std::strncmp(context.cdataKeyword.c_str(), "CDATA", kNameSize) == 0 ? 0 : -1;
}

}  // namespace scanner_actions
