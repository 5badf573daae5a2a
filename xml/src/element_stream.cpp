// Elements written by QXDocumentSaver as they come, without a tree: the same bytes the tree walk writes.

#include <cstring>

#include "qxxml/QXDom.h"

// Writes only "<name" and leaves the tag unfinished, so that CloseElement can still end it as "/>"
// while the element is bare.
int QXDocumentSaver::OpenElement(const char* name) {
    if (name == nullptr) {
        failed_ = failed_ || stream_ != nullptr;
        return -1;
    }
    // The depth counts the new element too: with two elements open it is 3. CloseElement pops
    // before it adds one, which gives the end tag the same depth.
    const int depth = static_cast<int>(opened_.size()) + 1;
    if (BeginChild() != 0 || document_->WriteIndent(*this, depth) != 0 || Put("<", 1) != 0 ||
        Put(name) != 0) {
        failed_ = true;
        return -1;
    }
    opened_.push_back(OpenedElement{name, true});
    return 0;
}

int QXDocumentSaver::AppendLeaf(const char* name, std::string_view content) {
    if (name == nullptr) {
        failed_ = failed_ || stream_ != nullptr;
        return -1;
    }
    const size_t length = std::strlen(name);
    const int depth = static_cast<int>(opened_.size()) + 1;
    if (BeginChild() != 0 || document_->WriteIndent(*this, depth) != 0) {
        failed_ = true;
        return -1;
    }
    // The leaf in one piece: "<name>content</name>".
    const size_t start = pending_.size();
    // Five bytes go to the markup "<", ">", "</" and ">": name "ab" with content "xyz" needs 2 * 2
    // + 3 + 5 = 12.
    pending_.resize(start + 2 * length + content.size() + 5);
    char* out = pending_.data() + start;
    *out++ = '<';
    out = static_cast<char*>(std::memcpy(out, name, length)) + length;
    *out++ = '>';
    // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
    if (!content.empty()) {
        out = static_cast<char*>(std::memcpy(out, content.data(), content.size())) + content.size();
    }
    *out++ = '<';
    *out++ = '/';
    out = static_cast<char*>(std::memcpy(out, name, length)) + length;
    *out = '>';
    // The leaf already lies in pending_, so this call adds no bytes; its result decides whether
    // the leaf counts as written.
    if (Put("", 0) != 0) {
        failed_ = true;
        return -1;
    }
    return 0;
}

int QXDocumentSaver::CloseElement() {
    if (stream_ == nullptr || opened_.empty() || failed_) {
        failed_ = failed_ || stream_ != nullptr;
        return -1;
    }
    // Moved out first, because pop_back destroys the entry while the end tag still needs its name.
    const OpenedElement element = std::move(opened_.back());
    opened_.pop_back();
    const int depth = static_cast<int>(opened_.size()) + 1;
    const bool written = element.bare
                             ? Put("/>", 2) == 0
                             : (document_->formatted_ == 0 || Put("\r\n", 2) == 0) &&
                                   document_->WriteIndent(*this, depth) == 0 && Put("</", 2) == 0 &&
                                   Put(element.name.data(), element.name.size()) == 0 && Put(">", 1) == 0;
    if (!written) {
        failed_ = true;
        return -1;
    }
    return 0;
}

// Innermost first; a success pops one entry, so the loop ends, and the first failure stops it.
int QXDocumentSaver::CloseOpenElements() {
    while (!opened_.empty()) {
        if (CloseElement() != 0) {
            return -1;
        }
    }
    return 0;
}
