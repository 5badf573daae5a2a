#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// One element of a language file: its name, its text and its children, in file order.
class CXMLDOMNode {
public:
    CXMLDOMNode(std::u16string name, std::u16string text);
    CXMLDOMNode(const CXMLDOMNode&) = delete;
    CXMLDOMNode& operator=(const CXMLDOMNode&) = delete;
    virtual ~CXMLDOMNode();

    std::u16string GetName() const { return name_; }
    std::u16string GetText() const { return text_; }
    bool HasText() const { return has_text_; }
    void SetText(std::u16string text);

    CXMLDOMNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    CXMLDOMNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back().get(); }
    CXMLDOMNode* GetNextSibling() const { return next_sibling_; }
    CXMLDOMNode* GetPreviousSibling() const { return previous_sibling_; }
    std::size_t GetChildCount() const { return children_.size(); }

    // Appends `child` after the last child and returns it.
    CXMLDOMNode* AppendChild(std::unique_ptr<CXMLDOMNode> child);

private:
    bool has_text_;
    std::vector<std::unique_ptr<CXMLDOMNode>> children_;  // destroyed from the first
    std::u16string name_;
    std::u16string text_;
    CXMLDOMNode* previous_sibling_ = nullptr;
    CXMLDOMNode* next_sibling_ = nullptr;
};

// The reader of language files: UTF-16LE text behind a byte-order mark, in a small XML-like form
// (processing instructions, elements with ignored attributes, one-line texts, the five predefined
// entities). Used for language files only.
class CXMLDOMDocument {
public:
    static constexpr std::size_t kMaxOpenElements = 10;
    static constexpr std::size_t kMaxTokenUnits = 2047;

    CXMLDOMDocument();
    CXMLDOMDocument(const CXMLDOMDocument&) = delete;
    CXMLDOMDocument& operator=(const CXMLDOMDocument&) = delete;
    virtual ~CXMLDOMDocument();

    // Reads and parses `path`: 0 on success, 1 on failure (GetError() says why). A file with nothing but
    // blanks after the byte-order mark loads without a root. More than kMaxOpenElements open elements or
    // a name or text longer than kMaxTokenUnits fails the load: nothing is ever cut.
    int Load(const std::filesystem::path& path);
    // The same for a text already read; `text` starts with the byte-order mark.
    int Parse(std::u16string text);

    // The top element, or nullptr.
    CXMLDOMNode* GetRoot() const { return root_.get(); }
    const std::string& GetError() const { return error_; }

private:
    enum class TokenKind { kEnd, kWord, kText, kEmptyTagEnd, kEndTagOpen, kPiOpen, kOpen, kClose, kQuestion };
    struct Token {
        TokenKind kind = TokenKind::kEnd;
        std::u16string text;  // words and texts, entities decoded
    };

    bool Fail(std::string why);
    bool ParseDocument();
    bool ParseProlog(Token& token);
    bool ParseElements();
    bool OpenElement(std::u16string name);
    // Reads the next token; false when it is malformed (an unknown entity, a token too long).
    bool NextMarkup(Token& token);
    bool NextText(Token& token);
    void SkipBlanks();
    bool AppendUnit(std::u16string& token, char16_t unit);
    bool ReadEntity(std::u16string& token);

    std::u16string text_;
    std::size_t position_ = 1;
    std::size_t length_ = 0;
    std::vector<CXMLDOMNode*> open_;  // innermost last, at most kMaxOpenElements
    std::unique_ptr<CXMLDOMNode> root_;
    std::string error_;
};
