#pragma once

// The in-memory document tree of QXXML: documents, elements and attributes.
//
// Ownership: a document owns its root; an element owns its children, its content and its attribute map;
// the map owns its attributes; every node owns its name, value and result list. A node made by
// createElement, createAttribute or cloneNode belongs to the caller until it is linked into a tree, and
// again after it is taken out (removeChild, replaceChild, DeleteNode, removeAttributeNode).
//
// Results: pointers are null for "none"; integers are 0 for success and -1 for failure unless stated.
// Texts returned by the getters belong to the node and stay valid until the node changes them or is
// deleted. Objects are used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qxxml/export.h"

class QXNode;
class QXElement;
class QXAttribute;
class QXDocument;
class QXNodeArena;
class QXDocumentSaver;

// Ordered list of node pointers; never owns the nodes. Result lists of getElementsByTagName and
// getChildNodes belong to the node they were asked of and are refilled by the next such call.
class QXXML_API QXNodeList {
public:
    QXNodeList();
    QXNodeList(const QXNodeList&) = delete;
    QXNodeList& operator=(const QXNodeList&) = delete;

    virtual ~QXNodeList();
    // Entry at the zero-based index; null when index >= getLength(). Constant time.
    virtual QXNode* item(unsigned long index) const;

    unsigned long getLength() const;
    // Removes all entries; the nodes stay.
    void clear();

protected:
    std::vector<QXNode*> entries_;

private:
    friend class QXNode;
    friend class QXElement;
    friend class QXDocument;

    void Append(QXNode* node);
};

// Attribute list of one element; owns the attributes in it. Names compare byte by byte.
// item(0) on a map is ambiguous between the two overloads: pass 0u or 0ul.
class QXXML_API QXNamedNodeMap : public QXNodeList {
public:
    QXNamedNodeMap();
    // Deletes every attribute in the map.
    ~QXNamedNodeMap() override;

    using QXNodeList::item;
    virtual QXNode* item(unsigned int index) const;

    // First attribute of that name, or null.
    QXNode* getNamedItem(const char* name) const;
    // Appends an attribute at the end (a same-named one is not replaced) and returns it; null unless the
    // node is an attribute. An attribute held by another map is taken out of it first; one already in
    // this map stays where it is.
    QXNode* setNamedItem(QXNode* node);
    // Takes the first attribute of that name out of the map and returns it (the caller's); null when absent.
    QXNode* removeNamedItem(const char* name);

private:
    friend class QXElement;
    friend class QXAttribute;

    // Takes this very attribute out of the map, if it is there.
    void Release(QXAttribute* attribute);

    QXElement* element_ = nullptr;  // the element this map belongs to, if any
};

// Abstract base of every node. The order of the virtual operations is part of the library's interface.
class QXXML_API QXNode {
public:
    enum QXNODETYPE { ELEMENT_NODE = 1, ATTRIBUTE_NODE = 2, DOCUMENT_NODE = 9 };

    QXNode(const QXNode&) = delete;
    QXNode& operator=(const QXNode&) = delete;

    virtual ~QXNode();
    virtual const char* getNodeName() const = 0;
    virtual const char* getNodeValue() const = 0;
    virtual int setNodeValue(const char* text) = 0;
    virtual QXNODETYPE getNodeType() const;
    virtual QXNode* getParentNode() const;
    virtual QXNodeList* getChildNodes();
    virtual QXNode* getFirstChild() const;
    virtual QXNode* getLastChild() const;
    virtual QXNode* getPreviousSibling() const;
    virtual QXNode* getNextSibling() const;
    // The attribute map, or null when no attribute was ever set.
    virtual QXNamedNodeMap* getAttributes() const;
    virtual QXDocument* getOwnerDocument() const = 0;
    virtual QXNode* insertBefore(QXNode* node, QXNode* ref) = 0;
    virtual QXNode* replaceChild(QXNode* node, QXNode* old) = 0;
    // Unlinks a child of this node and returns it (the caller's); null when it is not a child.
    virtual QXNode* removeChild(QXNode* child);
    virtual QXNode* appendChild(QXNode* node) = 0;
    virtual int hasChildNodes() const;
    virtual QXNode* cloneNode(int deep) = 0;

protected:
    QXNode(QXNODETYPE type, QXDocument* owner);

    // Unlinks this node from its parent and siblings.
    void DeleteAxis();
    // 1 when node is this node or one of its ancestors, else 0.
    int IsAncestors(const QXNode* node) const;
    // The result list, created when absent and emptied.
    QXNodeList* FreshResultList();
    // The node after node in document order within root's subtree, or null.
    static QXNode* NextInSubtree(const QXNode* node, const QXNode* root);

    // Sets the owner document of a subtree and of every attribute in it.
    static void Adopt(QXNode* subtree, QXDocument* document);

private:
    friend class QXElement;
    friend class QXAttribute;
    friend class QXDocument;

    // What few nodes have, kept aside so that a node without them stays small.
    struct Extras {
        std::unique_ptr<QXNamedNodeMap> attributes;
        std::unique_ptr<QXNodeList> result_list;
    };
    // The extras, created when absent; throws std::bad_alloc.
    Extras& EnsureExtras();

    QXNODETYPE type_;
    unsigned char clone_flag_ = 0;
    bool document_root_ = false;  // an element that is its owner document's root
    QXDocument* owner_document_;
    QXNode* parent_ = nullptr;
    QXNode* first_child_ = nullptr;
    QXNode* last_child_ = nullptr;
    QXNode* previous_sibling_ = nullptr;
    QXNode* next_sibling_ = nullptr;
    std::unique_ptr<Extras> extras_;
};

class QXXML_API QXAttribute : public QXNode {
public:
    // A value-less attribute of the document (not linked to any element).
    QXAttribute(QXDocument* document, const char* name);
    // Takes itself out of the map that holds it first.
    ~QXAttribute() override;

    const char* getNodeName() const override;
    // The value, or null when none was set.
    const char* getNodeValue() const override;
    // Replaces the value by a copy: 0; -1 for a null text.
    int setNodeValue(const char* text) override;
    QXDocument* getOwnerDocument() const override;
    // Attributes hold no children: null.
    QXNode* insertBefore(QXNode* node, QXNode* ref) override;
    QXNode* replaceChild(QXNode* node, QXNode* old) override;
    QXNode* appendChild(QXNode* node) override;
    // A new value-less or valued attribute of the same document with clone flag 1.
    QXNode* cloneNode(int deep) override;

    // The element whose map holds this attribute, or null.
    QXElement* getOwnerElement() const;

private:
    friend class QXNamedNodeMap;
    friend class QXElement;

    std::string name_;
    std::optional<std::string> value_;
    QXElement* owner_element_ = nullptr;
    QXNamedNodeMap* map_ = nullptr;  // the map that owns this attribute, if any
};

class QXXML_API QXElement : public QXNode {
public:
    // An element of the document with a copy of the name, no content, not linked.
    QXElement(QXDocument* document, const char* name);
    // Unlinks itself when still linked, then deletes everything below it (no recursion by depth).
    ~QXElement() override;

    // Every element starts with a word naming the arena it was cut from (none: the heap), so one made
    // by a parse is deleted like any other.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, QXNodeArena& arena);
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, QXNodeArena& arena) noexcept;

    const char* getNodeName() const override;
    const char* getNodeValue() const override;
    // Ignored: 0.
    int setNodeValue(const char* text) override;
    QXDocument* getOwnerDocument() const override;

    // Linking accepts only an element that is neither this element nor one of its ancestors and that
    // belongs to this element's document or carries the clone flag. A node that is linked anywhere is
    // unlinked first (a document's root stops being that root); a node from another document is adopted
    // with its subtree.

    // Puts node before ref (a child of this element); null ref appends. Returns node, or null.
    QXNode* insertBefore(QXNode* node, QXNode* ref) override;
    // Puts node in the place of old (a child) and returns old (the caller's); null node just removes old.
    QXNode* replaceChild(QXNode* node, QXNode* old) override;
    // Makes node the last child and returns it, or null.
    QXNode* appendChild(QXNode* node) override;
    // Copy with clone flag 1 and cloned attributes; deep adds the content and cloned children.
    QXNode* cloneNode(int deep) override;

    const char* getTagName() const;
    // The content, or null when the element has none.
    const char* getContent() const;
    // Replaces the content by a copy of text; a null text changes nothing.
    void setContent(const char* text);
    // Appends length bytes to the content (created with the first bytes), amortised: 0; -1 for null bytes
    // with a non-zero length or when memory runs out. Used by the parser for element text.
    int AppendContent(const char* bytes, size_t length);
    // Trims the content in place with TrimString; content that becomes empty is dropped (none).
    void TrimContent();

    // First attribute of that name, or null.
    QXAttribute* getAttributeNode(const char* name) const;
    // Value of the first attribute of that name, or null.
    const char* getAttribute(const char* name) const;
    // Adds an attribute of this element's document (or a clone) at the end of the map; same-named
    // attributes are kept side by side and lookups find the first. An attribute of another element is
    // moved here. Returns the attribute, or null when refused.
    QXAttribute* setAttribute(QXAttribute* node);
    // New attribute with copies of name and value, added as above; null when refused.
    QXAttribute* setAttribute(const char* name, const char* value);
    // Takes the first attribute named like node out of the map and returns it (the caller's), or null.
    QXAttribute* removeAttributeNode(QXAttribute* node);
    // Takes the first attribute of that name out of the map and deletes it: 1; none present: 0.
    int removeAttribute(const char* name);
    void normalize();

    // This element and its descendants in document order whose name is name ("*": every element), in
    // this element's result list.
    QXNodeList* getElementsByTagName(const char* name);
    // Unlinks node when it lies in the tree of this element's document; never deletes it. Always 0.
    int DeleteNode(QXNode* node);

private:
    friend class QXNode;
    friend class QXDocument;
    friend class QXParser;

    struct ParsedName {};
    // An element of a parse with a name the parse's arena holds.
    QXElement(QXDocument* document, const char* name, ParsedName);

    // Takes this element out of wherever it is linked: a parent's child list or a document's root.
    void Unlink();
    // Whether node lies in the tree of this element's document.
    bool ExistInDocument(const QXNode* node) const;
    // The linking test of appendChild, insertBefore and replaceChild.
    bool CanLink(const QXNode* node) const;
    // Links node (unlinked) as this element's child between previous and next.
    void LinkBetween(QXElement* node, QXNode* previous, QXNode* next);
    // A key for the name of the next child: the last child's name, or this element's own when it has no
    // child yet. Only compared, never followed.
    std::uintptr_t NextChildKey() const;
    // appendChild for a fresh element of a parse: true when linked.
    bool AppendParsedChild(QXElement* child);
    // AppendContent for the parse that cut this element from arena: content that is not the element's
    // own stays in the arena, grown in place while it is the last text cut.
    int AppendParsedContent(QXNodeArena& arena, const char* bytes, size_t length);
    // Makes the content a heap buffer of the element's own with room for at least capacity bytes and the
    // terminator; throws std::bad_alloc.
    void OwnContent(size_t capacity);
    void DropContent() noexcept;
    // Teardown of a subtree: whether node can be dropped without its destructor (then arena is the arena
    // it was cut from), and the deletion of an unlinked node that cannot.
    struct ArenaRelease;
    static bool DropsWithoutDestructor(const QXNode* node, QXNodeArena*& arena);
    static void DeleteDetached(QXNode* node);

    const char* name_;               // length-prefixed, on the heap or in a parse's arena
    char* content_ = nullptr;        // NUL-terminated; null: no content
    unsigned content_size_ = 0;      // bytes before the terminator
    unsigned content_capacity_ = 0;  // room of a heap buffer of the element's own; 0: content not owned
};

// Declared for getImplementation; it has no members.
class QXXML_API QXDOMImplementation {};

class QXXML_API QXDocument : public QXNode {
public:
    // An empty document: no root, formatted flag 1.
    QXDocument();
    // Deletes the root with its tree.
    ~QXDocument() override;

    // "#document".
    const char* getNodeName() const override;
    const char* getNodeValue() const override;
    // -1.
    int setNodeValue(const char* text) override;
    QXNode* getParentNode() const override;
    // The result list holding the root.
    QXNodeList* getChildNodes() override;
    QXNode* getFirstChild() const override;
    QXNode* getLastChild() const override;
    QXNode* getPreviousSibling() const override;
    QXNode* getNextSibling() const override;
    QXNamedNodeMap* getAttributes() const override;
    QXDocument* getOwnerDocument() const override;
    QXNode* insertBefore(QXNode* node, QXNode* ref) override;
    QXNode* replaceChild(QXNode* node, QXNode* old) override;
    // The root cannot be removed: null.
    QXNode* removeChild(QXNode* child) override;
    // Makes an element of this document (or a clone) the root while there is none; a linked element is
    // unlinked first and a foreign one adopted with its subtree. Returns the node, or null.
    QXNode* appendChild(QXNode* node) override;
    int hasChildNodes() const override;
    // A new document (clone flag 1) holding a clone of the root.
    QXNode* cloneNode(int deep) override;

    // A new unlinked element with a copy of the name; null for a null name or when memory runs out.
    QXElement* createElement(const char* name);
    // A new unlinked value-less attribute with a copy of the name; null as createElement.
    QXAttribute* createAttribute(const char* name);
    // These node kinds do not exist: null.
    QXNode* createTextNode(const char* text);
    QXNode* createComment(const char* text);
    QXNode* createCDATASection(const char* text);
    QXNode* createEntityReference(const char* text);
    QXNode* createProcessingInstruction(const char* target, const char* data);
    QXNode* createDocumentFragment();
    QXNode* getDoctype();
    QXDOMImplementation* getImplementation();

    QXElement* getDocumentElement() const;
    // The root's getElementsByTagName(name); null when there is no root.
    QXNodeList* getElementsByTagName(const char* name);

    // Writes the document to path (formatted 1: CR LF and TAB indentation; 0: one line) through a
    // temporary file in the same folder that replaces path only when completely written: 0, else -1.
    int save(const char* path, int formatted);

private:
    friend class QXElement;
    friend class QXDocumentSaver;

    // Sets the owner document of node's subtree to this document.
    void contextChange(QXNode* node);

    // Writes element's start tag (with its content) at level; `children` says whether children follow.
    // opened is true when the end tag is still due.
    int WriteStartTag(QXDocumentSaver& out, const QXElement* element, int level, bool children, bool& opened);
    int WriteElement(QXDocumentSaver& out, QXElement* node, int depth);
    int WriteIndent(QXDocumentSaver& out, int count);

    QXElement* root_ = nullptr;
    int formatted_ = 1;
};

// Saves a document one child of the root at a time, so that a large document never stands whole in
// memory: Begin writes what comes before the root's children, each Append one element with everything
// below it as the root's next child, Finish the rest. The file holds the bytes save() writes for the
// root holding those children in that order, and replaces path only when Finish succeeds; a saver ended
// before that leaves path as it was. Appended elements stay the caller's and need not be linked.
class QXXML_API QXDocumentSaver {
public:
    QXDocumentSaver() = default;
    QXDocumentSaver(const QXDocumentSaver&) = delete;
    QXDocumentSaver& operator=(const QXDocumentSaver&) = delete;
    ~QXDocumentSaver();

    // Starts saving document to path, formatted as save() does: 0, else -1. Elements are appended to a
    // root without children of its own; when none is appended, Finish writes the tree as it stands.
    int Begin(QXDocument* document, const char* path, int formatted);
    // Writes element as the root's next child: 0; -1 without a begun save, and for a null element, a
    // document without a root or a failed write, which fail the save as a whole.
    int Append(QXElement* element);
    // Writing elements without building them. OpenElement starts an element without content as the next
    // child of the innermost element still open (the root's next child when none is), AppendLeaf writes an
    // element with that content and no children there, CloseElement ends the innermost open element. The
    // bytes are those Append writes for the same elements; content is written as it stands, so it must
    // already be escaped. 0, else -1: as for Append, and CloseElement with nothing open.
    int OpenElement(const char* name);
    int AppendLeaf(const char* name, std::string_view content);
    int CloseElement();
    // Completes the file and puts it in place: 0, else -1; elements still open are closed first.
    int Finish();

private:
    friend class QXDocument;

    // Drops the temporary file of a save that did not finish.
    void Abandon();
    // Adds bytes to the pending output, written out in large blocks: 0, else -1.
    int Put(const char* bytes, std::size_t size);
    int Put(const char* text);
    int Flush();
    // Opens the root when its first child comes and writes what goes before the start tag of a child of
    // the innermost open element (its indentation aside): 0, else -1 (the save then fails).
    int BeginChild();
    // Finish's part for elements streamed with OpenElement and not yet closed.
    int CloseOpenElements();

    // An element begun with OpenElement; `bare` while its start tag still waits for ">" or "/>".
    struct OpenedElement {
        std::string name;
        bool bare = true;
    };

    std::string pending_;
    std::vector<OpenedElement> opened_;
    QXDocument* document_ = nullptr;
    std::FILE* stream_ = nullptr;
    int lock_fd_ = -1;
    std::string target_;
    std::string temporary_;
    bool root_open_ = false;
    bool failed_ = false;
};
