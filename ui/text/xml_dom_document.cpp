/*
 * Reads a small part of XML from UTF-16LE into a tree of nodes, keeping element names and texts
 * and skipping attributes and processing instructions. Load turns bytes into units for Parse,
 * which resets the state, checks the byte-order mark and runs the prolog and then the elements.
 * Both stages take tokens at one cursor, position_, while open_ holds the path from the root to
 * the innermost open element. Parsing ends when that stack is empty, so what follows the top
 * element is not read. Failures travel up as false, and Parse drops the partial tree.
 */
#include "ui/text/xml_dom_document.h"

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

struct Entity {
    std::u16string_view name;
    char16_t unit;
};

constexpr std::array kEntities{
    Entity{u"amp", u'&'}, Entity{u"quot", u'"'},  Entity{u"lt", u'<'},
    Entity{u"gt", u'>'},  Entity{u"apos", u'\''},
};

// Covers tab, line breaks and the other control characters along with the space, but not the
// no-break space U+00A0.
bool IsBlank(char16_t unit) {
    return unit <= 0x20;
}
bool IsLineBreak(char16_t unit) {
    return unit == u'\r' || unit == u'\n';
}

}  // namespace

// has_text_ must be initialized before text_, whose initializer moves the parameter away; the
// declaration order in the class decides that.
CXMLDOMNode::CXMLDOMNode(std::u16string name, std::u16string text)
    : has_text_(!text.empty()), name_(std::move(name)), text_(std::move(text)) {}

CXMLDOMNode::~CXMLDOMNode() = default;

// Marks the node as having a text even when `text` is empty, unlike the constructor.
void CXMLDOMNode::SetText(std::u16string text) {
    text_ = std::move(text);
    has_text_ = true;
}

// The last child is fetched before the new one is stored, or the node would be linked to itself.
// Siblings point at the nodes, not at the slots of children_, so the links hold when children_
// grows. `child` must not be null.
CXMLDOMNode* CXMLDOMNode::AppendChild(std::unique_ptr<CXMLDOMNode> child) {
    CXMLDOMNode* last = GetLastChild();
    child->previous_sibling_ = last;
    if (last != nullptr) {
        last->next_sibling_ = child.get();
    }
    children_.push_back(std::move(child));
    return children_.back().get();
}

CXMLDOMDocument::CXMLDOMDocument() = default;
CXMLDOMDocument::~CXMLDOMDocument() = default;

int CXMLDOMDocument::Load(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Fail("cannot open " + path.string());
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        Fail("cannot read " + path.string());
        return 1;
    }
    // Little-endian units; a trailing odd byte is no unit.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Going through unsigned char keeps bytes above 7F from being sign-extended over the high
        // half. The bytes FF FE give FEFF, the expected mark.
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return Parse(std::move(text));
}

int CXMLDOMDocument::Parse(std::u16string text) {
    root_.reset();
    open_.clear();
    error_.clear();
    text_ = std::move(text);
    length_ = text_.size();
    // Unit 0 is the byte-order mark, so reading starts behind it.
    position_ = 1;
    if (length_ == 0 || text_[0] != kByteOrderMark) {
        Fail("no UTF-16 little-endian byte-order mark");
        return 1;
    }
    if (!ParseDocument()) {
        root_.reset();
        // open_ holds raw pointers into the tree that was just dropped.
        open_.clear();
        return 1;
    }
    return 0;
}

bool CXMLDOMDocument::Fail(std::string why) {
    error_ = std::move(why);
    return false;
}

bool CXMLDOMDocument::ParseDocument() {
    Token token;
    if (!NextMarkup(token)) {
        return false;
    }
    // A file with nothing but blanks after the mark succeeds without a root, so callers must
    // expect GetRoot to give null.
    if (token.kind == TokenKind::kEnd) {
        return true;
    }
    if (!ParseProlog(token)) {
        return false;
    }
    if (!NextMarkup(token)) {
        return false;
    }
    if (token.kind != TokenKind::kWord) {
        return Fail("the top element has no name");
    }
    if (!OpenElement(std::move(token.text))) {
        return false;
    }
    return ParseElements();
}

// Skips processing instructions up to the "<" of the top element, which `token` holds on success.
bool CXMLDOMDocument::ParseProlog(Token& token) {
    while (token.kind == TokenKind::kPiOpen) {
        do {
            if (!NextMarkup(token)) {
                return false;
            }
            if (token.kind == TokenKind::kEnd) {
                return Fail("unfinished processing instruction");
            }
        } while (token.kind != TokenKind::kQuestion);
        // Two tokens on: the ">" that ends the instruction, then the one after it. For <?xml
        // version="1.0"?> followed by <language, the loop above stops at the "?" and these calls
        // read ">" and "<".
        if (!NextMarkup(token) || !NextMarkup(token)) {
            return false;
        }
    }
    if (token.kind != TokenKind::kOpen) {
        return Fail("the document does not start with an element");
    }
    return true;
}

bool CXMLDOMDocument::ParseElements() {
    Token token;
    while (!open_.empty()) {
        if (!NextMarkup(token)) {
            return false;
        }
        switch (token.kind) {
            case TokenKind::kClose: {
                // A text follows when what comes next starts like a word.
                const std::size_t remembered = position_;
                Token next;
                if (!NextMarkup(next)) {
                    return false;
                }
                if (next.kind == TokenKind::kEnd) {
                    return Fail("the document ends inside an element");
                }
                // Goes back because NextMarkup cuts words at blanks, while NextText must read
                // "Help topics" as one text.
                position_ = remembered;
                if (next.kind == TokenKind::kWord) {
                    if (!NextText(token)) {
                        return false;
                    }
                    // The ">" of an end tag comes this way too; a text after it goes to the
                    // enclosing element and replaces the text that one had.
                    open_.back()->SetText(std::move(token.text));
                }
                break;
            }
            case TokenKind::kOpen:
                if (!NextMarkup(token)) {
                    return false;
                }
                if (token.kind != TokenKind::kWord) {
                    return Fail("an element without a name");
                }
                if (!OpenElement(std::move(token.text))) {
                    return false;
                }
                break;
            case TokenKind::kEndTagOpen: {
                if (!NextMarkup(token)) {
                    return false;
                }
                if (token.kind == TokenKind::kEnd) {
                    return Fail("the document ends inside an end tag");
                }
                // The tree owns the node, so the pointer outlives the pop. The tag's ">" is left
                // for the next round, or stays unread when the root was closed.
                const CXMLDOMNode* element = open_.back();
                open_.pop_back();
                if (token.kind != TokenKind::kWord || token.text != element->GetName()) {
                    return Fail("an end tag does not match its element");
                }
                break;
            }
            case TokenKind::kEmptyTagEnd:
                open_.pop_back();
                break;
            case TokenKind::kEnd:
                return Fail("the document ends inside an element");
            // The rest of a text behind a line break lands here as words and is dropped, so "one",
            // a break and "two" keeps "one".
            default:
                break;  // attributes, "?", "<?"
        }
    }
    return true;
}

// Limits nesting only; the number of siblings is free. The node becomes the root when nothing is
// open, otherwise the last child of the innermost open element.
bool CXMLDOMDocument::OpenElement(std::u16string name) {
    if (open_.size() >= kMaxOpenElements) {
        return Fail("more than 10 elements open at once");
    }
    auto node = std::make_unique<CXMLDOMNode>(std::move(name), std::u16string());
    if (open_.empty()) {
        root_ = std::move(node);
        open_.push_back(root_.get());
    } else {
        open_.push_back(open_.back()->AppendChild(std::move(node)));
    }
    return true;
}

void CXMLDOMDocument::SkipBlanks() {
    while (position_ < length_ && IsBlank(text_[position_])) {
        ++position_;
    }
}

// Applies to names, attribute words and texts alike, so an overlong attribute fails the parse
// although its content is not kept.
bool CXMLDOMDocument::AppendUnit(std::u16string& token, char16_t unit) {
    if (token.size() >= kMaxTokenUnits) {
        return Fail("a name or text longer than 2047 units");
    }
    token.push_back(unit);
    return true;
}

// At "&": lower-case letters up to ";", one of the five predefined entities.
bool CXMLDOMDocument::ReadEntity(std::u16string& token) {
    std::size_t end = position_ + 1;
    while (end < length_ && text_[end] >= u'a' && text_[end] <= u'z') {
        ++end;
    }
    // Numeric references such as "&#65;" end here, since "#" is not a letter.
    if (end >= length_ || text_[end] != u';') {
        return Fail("an unknown entity");
    }
    const std::u16string_view name(text_.data() + position_ + 1, end - position_ - 1);
    for (const Entity& entity : kEntities) {
        if (entity.name == name) {
            // Moves behind the ";", and the decoded unit is not looked at again: "&amp;lt;" gives
            // the text "&lt;" and not "<".
            position_ = end + 1;
            return AppendUnit(token, entity.unit);
        }
    }
    return Fail("an unknown entity");
}

// Reads the next token and moves the cursor behind it. Attributes come out as plain words, split
// at blanks.
bool CXMLDOMDocument::NextMarkup(Token& token) {
    token.text.clear();
    SkipBlanks();
    if (position_ >= length_) {
        token.kind = TokenKind::kEnd;
        return true;
    }
    const char16_t unit = text_[position_];
    // U+0000 stands for the end of the input and matches none of the second characters tested
    // below.
    const char16_t following = position_ + 1 < length_ ? text_[position_ + 1] : u'\0';
    const auto take = [&](TokenKind kind, std::size_t units) {
        token.kind = kind;
        position_ += units;
        return true;
    };
    if (unit == u'/' && following == u'>') {
        return take(TokenKind::kEmptyTagEnd, 2);
    }
    if (unit == u'<') {
        if (following == u'/') {
            return take(TokenKind::kEndTagOpen, 2);
        }
        if (following == u'?') {
            return take(TokenKind::kPiOpen, 2);
        }
        return take(TokenKind::kOpen, 1);
    }
    if (unit == u'>') {
        return take(TokenKind::kClose, 1);
    }
    if (unit == u'?') {
        return take(TokenKind::kQuestion, 1);
    }
    // The unit here is none of those that stop the loop, so a word takes in at least one unit and
    // parsing always moves forward.
    token.kind = TokenKind::kWord;
    while (position_ < length_) {
        const char16_t c = text_[position_];
        if (IsBlank(c)) {
            if (c == u' ') {
                ++position_;
            }
            break;
        }
        if (c == u'<' || c == u'>' || c == u'?' ||
            (c == u'/' && position_ + 1 < length_ && text_[position_ + 1] == u'>')) {
            break;
        }
        if (c == u'&') {
            if (!ReadEntity(token.text)) {
                return false;
            }
            // ReadEntity has already moved the cursor.
            continue;
        }
        if (!AppendUnit(token.text, c)) {
            return false;
        }
        ++position_;
    }
    return true;
}

// Reads up to the next "<" or line break and leaves the cursor on it. Inner and trailing blanks
// are kept, and ">" and "?" are ordinary characters here.
bool CXMLDOMDocument::NextText(Token& token) {
    token.text.clear();
    token.kind = TokenKind::kText;
    SkipBlanks();
    while (position_ < length_) {
        const char16_t c = text_[position_];
        // Tests the raw unit, so a "<" written as "&lt;" does not end the text.
        if (c == u'<' || IsLineBreak(c)) {
            break;
        }
        if (c == u'&') {
            if (!ReadEntity(token.text)) {
                return false;
            }
            continue;
        }
        if (!AppendUnit(token.text, c)) {
            return false;
        }
        ++position_;
    }
    return true;
}
