// The scanner's 32 state tables. Each row names the events with a transition of their own and a default
// for the remaining events; every error transition leaves the machine in Failed.

#include <initializer_list>

#include "scanner_actions.h"
#include "scanner_context.h"

namespace {

using namespace scanner_actions;
using enum EventClass;
using enum ScanState;
using Action = int (*)(ScanContext& context, unsigned char byte);

// The row for Failed holds nothing but this function, so once an input is refused, further events
// return -1 too until the machine is set to another state.
int Fail(ScanContext& context, unsigned char) {
    context.machine->SetState(Failed);
    return -1;
}

// The machine stays in its current state. Rows that use this as their default list EvEnd as an
// error of their own; otherwise input that ends inside a comment or a DOCTYPE would not be refused
// at that point.
int Ignore(ScanContext&, unsigned char) {
    return 0;
}

// Moves to Next.
template <ScanState Next>
int Go(ScanContext& context, unsigned char) {
    // The byte itself is dropped and lives on just as the new state. In "<!--a-b-->" the single
    // hyphen leads to CommentHyphen and "b" back to CommentBody; the last two hyphens lead to
    // CommentHyphenHyphen, where ">" ends the comment.
    context.machine->SetState(Next);
    return 0;
}

// Runs the action and moves to Next when it succeeds.
template <Action Run, ScanState Next>
int Do(ScanContext& context, unsigned char byte) {
    // The action runs, handler callbacks included, while the machine is still in the old state. If
    // it refuses, as CloseElement does for "</b>" inside "<a>", Next is never entered. Action and
    // target are template arguments, so each combination is a plain function that fits a
    // Transition pointer.
    if (Run(context, byte) < 0) {
        return Fail(context, byte);
    }
    context.machine->SetState(Next);
    return 0;
}

struct Entry {
    EventClass event;
    Transition transition;
};

constexpr StateTable Row(Transition fallback, std::initializer_list<Entry> entries) {
    StateTable row{};
    // The default goes in first so that the entries can overwrite it. It also leaves no null
    // column, which matters because ScanMachine::Feed calls what it finds without a check. In the
    // Prolog row, columns 0 (EvLess) and 7 (EvSpace) are replaced and the other 13 stay Fail.
    row.fill(fallback);
    for (const Entry& entry : entries) {
        row[static_cast<size_t>(entry.event)] = entry.transition;
    }
    return row;
}

// For <a b="1"> at the start of the input the states are Prolog, PrologTagOpen, StartTagName,
// TagSpace, AttrName, AttrEquals, QuoteValueStart, QuoteValue, AttrValueEnd and Content. The block
// driver bypasses parts of the StartTagName, EndTagName and Content rows by taking runs of bytes
// whole, so a change to those rows has to be matched there.
constexpr std::array<StateTable, kScanStateCount> BuildStateTables() {
    std::array<StateTable, kScanStateCount> tables{};
    // Rows are placed by state number, so the order of the calls below is free, but each state
    // needs one: a row left out would keep null pointers.
    auto set = [&tables](ScanState state, StateTable row) { tables[static_cast<size_t>(state)] = row; };

    set(Prolog, Row(Fail, {{EvLess, Do<StartDocumentOnce, PrologTagOpen>}, {EvSpace, Ignore}}));
    set(PrologTagOpen, Row(Fail, {{EvQuestion, Go<PiBody>},
                                  {EvBang, Go<MarkupDeclOpen>},
                                  {EvNameChar, Do<BeginStartTag, StartTagName>}}));
    set(ContentTagOpen, Row(Fail, {{EvQuestion, Go<PiBody>},
                                   {EvBang, Go<MarkupDeclOpen>},
                                   {EvSlash, Do<BeginEndTag, EndTagName>},
                                   {EvNameChar, Do<BeginStartTag, StartTagName>}}));
    set(PiBody, Row(Ignore, {{EvLess, Fail},
                             {EvGreater, Fail},
                             {EvOpenBracket, Fail},
                             {EvCloseBracket, Fail},
                             {EvEnd, Fail},
                             {EvQuestion, Go<PiQuestion>}}));
    set(PiQuestion, Row(Fail, {{EvGreater, Go<Prolog>}}));
    set(MarkupDeclOpen, Row(Fail, {{EvOpenBracket, Do<ClearCdataKeyword, CdataKeyword>},
                                   {EvHyphen, Go<CommentOpenHyphen>},
                                   {EvNameChar, Do<BeginKeyword, DeclKeyword>}}));
    set(CommentOpenHyphen, Row(Fail, {{EvHyphen, Go<CommentBody>}}));
    set(CommentBody, Row(Ignore, {{EvHyphen, Go<CommentHyphen>}, {EvEnd, Fail}}));
    set(CommentHyphen, Row(Go<CommentBody>, {{EvHyphen, Go<CommentHyphenHyphen>}, {EvEnd, Fail}}));
    set(CommentHyphenHyphen, Row(Go<CommentBody>, {{EvGreater, Go<Content>}, {EvEnd, Fail}}));
    set(DeclKeyword,
        Row(Fail, {{EvSpace, Do<MatchDoctype, DoctypeBody>}, {EvNameChar, Do<AppendKeyword, DeclKeyword>}}));
    set(DoctypeBody,
        Row(Ignore,
            {{EvLess, Fail}, {EvEnd, Fail}, {EvGreater, Go<Content>}, {EvOpenBracket, Go<DoctypeSubset>}}));
    set(DoctypeSubset, Row(Ignore, {{EvCloseBracket, Go<DoctypeBody>}, {EvEnd, Fail}}));
    set(CdataKeyword, Row(Fail, {{EvOpenBracket, Do<MatchCdata, CdataBody>},
                                 {EvNameChar, Do<AppendCdataKeyword, CdataKeyword>}}));
    set(CdataBody, Row(Do<DeliverChar, CdataBody>, {{EvCloseBracket, Go<CdataBracket>}, {EvEnd, Fail}}));
    set(CdataBracket, Row(Do<DeliverBracketAndChar, CdataBody>,
                          {{EvCloseBracket, Go<CdataBracketBracket>}, {EvEnd, Fail}}));
    set(CdataBracketBracket, Row(Fail, {{EvGreater, Go<Content>}}));
    set(StartTagName, Row(Fail, {{EvGreater, Do<OpenElement, Content>},
                                 {EvHyphen, Do<AppendName, StartTagName>},
                                 {EvNameChar, Do<AppendName, StartTagName>},
                                 {EvSpace, Go<TagSpace>},
                                 {EvSlash, Go<EmptyTagSlash>}}));
    set(TagSpace, Row(Fail, {{EvGreater, Do<OpenElement, Content>},
                             {EvSpace, Ignore},
                             {EvSlash, Go<EmptyTagSlash>},
                             {EvNameChar, Do<BeginAttrName, AttrName>}}));
    set(AttrName, Row(Fail, {{EvHyphen, Do<AppendAttrName, AttrName>},
                             {EvNameChar, Do<AppendAttrName, AttrName>},
                             {EvSpace, Go<AttrNameSpace>},
                             {EvEquals, Go<AttrEquals>}}));
    set(AttrNameSpace, Row(Fail, {{EvSpace, Ignore}, {EvEquals, Go<AttrEquals>}}));
    set(AttrEquals, Row(Fail, {{EvSpace, Ignore},
                               {EvApostrophe, Do<ClearValue, AposValueStart>},
                               {EvQuote, Do<ClearValue, QuoteValueStart>}}));
    set(AposValueStart, Row(Do<AppendValue, AposValue>,
                            {{EvLess, Fail}, {EvEnd, Fail}, {EvApostrophe, Do<AddAttribute, AttrValueEnd>}}));
    set(AposValue, Row(Do<AppendValue, AposValue>,
                       {{EvLess, Fail}, {EvEnd, Fail}, {EvApostrophe, Do<AddAttribute, AttrValueEnd>}}));
    set(QuoteValueStart, Row(Do<AppendValue, QuoteValue>,
                             {{EvLess, Fail}, {EvEnd, Fail}, {EvQuote, Do<AddAttribute, AttrValueEnd>}}));
    set(QuoteValue, Row(Do<AppendValue, QuoteValue>,
                        {{EvLess, Fail}, {EvEnd, Fail}, {EvQuote, Do<AddAttribute, AttrValueEnd>}}));
    set(AttrValueEnd, Row(Fail, {{EvGreater, Do<OpenElement, Content>},
                                 {EvQuestion, Ignore},
                                 {EvSpace, Go<TagSpace>},
                                 {EvSlash, Go<EmptyTagSlash>}}));
    set(EmptyTagSlash, Row(Fail, {{EvGreater, Do<EmptyElement, Content>}}));
    set(EndTagName, Row(Fail, {{EvGreater, Do<CloseElement, Content>},
                               {EvHyphen, Do<AppendName, EndTagName>},
                               {EvNameChar, Do<AppendName, EndTagName>}}));
    set(Content,
        Row(Do<DeliverText, Content>, {{EvLess, Go<ContentTagOpen>}, {EvEnd, Do<FinishInput, Finished>}}));
    set(Finished, Row(Fail, {}));
    set(Failed, Row(Fail, {}));
    return tables;
}

}  // namespace

// constinit guarantees that the tables are filled at compile time, so even a parse started from
// the constructor of another static object finds them ready.
constinit const std::array<StateTable, kScanStateCount> kStateTables = BuildStateTables();
