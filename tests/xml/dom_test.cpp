/*
 * Checks how document, element and attribute nodes answer queries and how trees are linked,
 * rearranged, cloned and destroyed. Two helpers turn a tree into names to compare: one follows the
 * sibling links, the other reads a node list. Ownership runs through the tests: a linked node is
 * left to its tree, while one that was refused, removed or not yet linked belongs to the test and
 * usually sits in a unique_ptr. The last tests repeat the main operations on a very deep and a
 * very wide tree.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxxml/QXDom.h"
#include "tests/xml/dom_helpers.h"

namespace {

// Names of the children of parent, walked forwards; also checks that the backward walk and the parent
// links agree, so a broken sibling list shows up as a mismatch.
std::vector<std::string> ChildNames(const QXNode* parent) {
    std::vector<std::string> forward;
    const QXNode* last = nullptr;
    for (const QXNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        EXPECT_EQ(child->getParentNode(), parent) << child->getNodeName();
        EXPECT_EQ(child->getPreviousSibling(), last) << child->getNodeName();
        forward.emplace_back(child->getNodeName());
        last = child;
    }
    // For a parent without children last is still null, so the parent must report a null last
    // child as well.
    EXPECT_EQ(parent->getLastChild(), last);
    return forward;
}

// Reads the list as it stands at this moment and does not refresh it. Attribute maps can be passed
// too, which gives the attribute names in map order.
std::vector<std::string> Names(const QXNodeList* list) {
    std::vector<std::string> names;
    for (unsigned long i = 0; i < list->getLength(); ++i) {
        names.emplace_back(list->item(i)->getNodeName());
    }
    return names;
}

using Strings = std::vector<std::string>;

class DomTest : public testing::Test {
protected:
    // Root R with children named by names.
    QXElement* RootWith(const Strings& names) {
        QXElement* root = doc_.createElement("R");
        // A document accepts a single root, so this helper can serve a test only once; a second
        // root would be refused and left without an owner.
        doc_.appendChild(root);
        for (const std::string& name : names) {
            root->appendChild(doc_.createElement(name.c_str()));
        }
        return root;
    }
    // Returns the first direct child of that name, or null when there is none. The cast relies on
    // children being elements, which holds here because attributes and documents are refused as
    // children.
    QXElement* Child(QXElement* parent, const char* name) {
        for (QXNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (std::strcmp(child->getNodeName(), name) == 0) {
                return static_cast<QXElement*>(child);
            }
        }
        return nullptr;
    }

    // Destroyed after the test body has returned, so nodes that a test holds in local unique_ptrs
    // are deleted while their document still exists.
    QXDocument doc_;
};

TEST_F(DomTest, NodeKindsAnswerTheirFixedQuestions) {
    QXElement* element = doc_.createElement("E");
    // The element is not linked into the tree, so the test has to free it.
    std::unique_ptr<QXElement> owned_element(element);
    std::unique_ptr<QXAttribute> attribute(doc_.createAttribute("a"));

    EXPECT_EQ(element->getNodeType(), QXNode::ELEMENT_NODE);
    EXPECT_STREQ(element->getNodeName(), "E");
    EXPECT_STREQ(element->getTagName(), "E");
    EXPECT_EQ(element->getNodeValue(), nullptr);
    // An element reports success but stores nothing; the document, further down, answers the same
    // call with -1.
    EXPECT_EQ(element->setNodeValue("x"), 0);
    EXPECT_EQ(element->getNodeValue(), nullptr);
    EXPECT_EQ(element->getContent(), nullptr);
    EXPECT_EQ(element->getAttributes(), nullptr);
    EXPECT_EQ(element->getOwnerDocument(), &doc_);

    EXPECT_EQ(attribute->getNodeType(), QXNode::ATTRIBUTE_NODE);
    EXPECT_STREQ(attribute->getNodeName(), "a");
    EXPECT_EQ(attribute->getNodeValue(), nullptr);
    EXPECT_EQ(attribute->setNodeValue("v"), 0);
    EXPECT_STREQ(attribute->getNodeValue(), "v");
    // An empty value is a value: it must read back as "" and not as the null of a new attribute.
    EXPECT_EQ(attribute->setNodeValue(""), 0);
    EXPECT_STREQ(attribute->getNodeValue(), "");
    EXPECT_EQ(attribute->getOwnerDocument(), &doc_);
    // Stays with the test, since an attribute takes no children and refuses both ways of linking
    // one.
    std::unique_ptr<QXElement> stray(doc_.createElement("X"));
    EXPECT_EQ(attribute->appendChild(stray.get()), nullptr);
    EXPECT_EQ(attribute->insertBefore(stray.get(), nullptr), nullptr);
    EXPECT_EQ(attribute->getChildNodes()->getLength(), 0u);

    EXPECT_EQ(doc_.getNodeType(), QXNode::DOCUMENT_NODE);
    EXPECT_STREQ(doc_.getNodeName(), "#document");
    EXPECT_EQ(doc_.getNodeValue(), nullptr);
    EXPECT_EQ(doc_.setNodeValue("x"), -1);
    EXPECT_EQ(doc_.getOwnerDocument(), nullptr);
    EXPECT_EQ(doc_.hasChildNodes(), 0);
    // Without a root the answer is a null pointer and not an empty list, so callers have to test
    // for it.
    EXPECT_EQ(doc_.getElementsByTagName("*"), nullptr);
    // These node kinds are not supported; their create calls answer with null instead of a node.
    EXPECT_EQ(doc_.createTextNode("t"), nullptr);
    EXPECT_EQ(doc_.createComment("c"), nullptr);
    EXPECT_EQ(doc_.createCDATASection("c"), nullptr);
    EXPECT_EQ(doc_.createEntityReference("e"), nullptr);
    EXPECT_EQ(doc_.createProcessingInstruction("t", "d"), nullptr);
    EXPECT_EQ(doc_.createDocumentFragment(), nullptr);
    EXPECT_EQ(doc_.getDoctype(), nullptr);
    EXPECT_EQ(doc_.getImplementation(), nullptr);
}

TEST_F(DomTest, NullTextsAreRefusedWithoutTouchingTheNode) {
    EXPECT_EQ(doc_.createElement(nullptr), nullptr);
    EXPECT_EQ(doc_.createAttribute(nullptr), nullptr);
    QXElement* root = RootWith({});
    EXPECT_EQ(root->setAttribute(nullptr, "v"), nullptr);
    EXPECT_EQ(root->setAttribute("a", nullptr), nullptr);
    // Still null, so the refused calls did not even create an empty attribute map.
    EXPECT_EQ(root->getAttributes(), nullptr);
    root->setContent("kept");
    root->setContent(nullptr);
    EXPECT_STREQ(root->getContent(), "kept");
    // The length 3 comes with a null pointer, so the pointer has to be tested before a byte is
    // read.
    EXPECT_EQ(root->AppendContent(nullptr, 3), -1);
    EXPECT_STREQ(root->getContent(), "kept");
    std::unique_ptr<QXAttribute> attribute(doc_.createAttribute("a"));
    attribute->setNodeValue("v");
    EXPECT_EQ(attribute->setNodeValue(nullptr), -1);
    EXPECT_STREQ(attribute->getNodeValue(), "v");
}

TEST_F(DomTest, DocumentAppendChildAcceptsOneRootOfItsOwn) {
    QXDocument other;
    // Declared after the other document, so it is destroyed before the document that created it.
    std::unique_ptr<QXElement> foreign(other.createElement("F"));
    std::unique_ptr<QXAttribute> attribute(doc_.createAttribute("a"));
    EXPECT_EQ(doc_.appendChild(nullptr), nullptr);
    EXPECT_EQ(doc_.appendChild(attribute.get()), nullptr);
    EXPECT_EQ(doc_.appendChild(foreign.get()), nullptr);
    EXPECT_EQ(doc_.appendChild(&other), nullptr);

    QXElement* root = doc_.createElement("R");
    EXPECT_EQ(doc_.appendChild(root), root);
    std::unique_ptr<QXElement> second(doc_.createElement("S"));
    // Refused because a root is already present; second is therefore still owned by the test.
    EXPECT_EQ(doc_.appendChild(second.get()), nullptr);
    EXPECT_EQ(doc_.appendChild(root), nullptr);
    EXPECT_EQ(doc_.getDocumentElement(), root);
    EXPECT_EQ(doc_.getFirstChild(), root);
    EXPECT_EQ(doc_.getLastChild(), root);
    EXPECT_EQ(doc_.hasChildNodes(), 1);
    // The root reports no parent, although the document lists it as its child. Code that climbs
    // the parent links ends at the root element.
    EXPECT_EQ(root->getParentNode(), nullptr);
    EXPECT_EQ(Names(doc_.getChildNodes()), Strings{"R"});
    // removeChild of the document does not give the root up. It leaves by being deleted or by
    // moving below another element, as later tests show.
    EXPECT_EQ(doc_.removeChild(root), nullptr);
    EXPECT_EQ(doc_.getDocumentElement(), root);
}

TEST_F(DomTest, GetElementsByTagNameWalksDocumentOrderFromTheElementItself) {
    // Item(Item(x, Item), y, Item)
    QXElement* root = doc_.createElement("Item");
    doc_.appendChild(root);
    QXElement* first = doc_.createElement("Item");
    root->appendChild(first);
    first->appendChild(doc_.createElement("x"));
    QXElement* nested = doc_.createElement("Item");
    first->appendChild(nested);
    nested->setContent("deep");
    root->appendChild(doc_.createElement("y"));
    QXElement* last = doc_.createElement("Item");
    root->appendChild(last);
    last->setContent("last");

    QXNodeList* items = root->getElementsByTagName("Item");
    // The element itself is counted. Parents come before their children, so the order is root,
    // first, nested and last, with nested found before last although it lies one level deeper.
    ASSERT_EQ(items->getLength(), 4u);
    EXPECT_EQ(items->item(0ul), root);
    EXPECT_EQ(items->item(1ul), first);
    EXPECT_EQ(items->item(2ul), nested);
    EXPECT_EQ(items->item(3ul), last);
    // One past the end gives null, not an error.
    EXPECT_EQ(items->item(4ul), nullptr);
    EXPECT_EQ(Names(root->getElementsByTagName("*")), (Strings{"Item", "Item", "x", "Item", "y", "Item"}));
    EXPECT_EQ(root->getElementsByTagName("item")->getLength(), 0u) << "names are case-sensitive";

    // One list per node, refilled by every call; the document answers with its root's list.
    QXNodeList* again = root->getElementsByTagName("y");
    EXPECT_EQ(again, items);
    EXPECT_EQ(Names(items), Strings{"y"});
    EXPECT_EQ(doc_.getElementsByTagName("x"), items);
    EXPECT_EQ(Names(items), Strings{"x"});
    // Searching from first fills the list of first, which holds first and nested, and must leave
    // the list of root alone.
    EXPECT_EQ(Names(first->getElementsByTagName("Item")), (Strings{"Item", "Item"}));
    EXPECT_EQ(Names(items), Strings{"x"}) << "another node's list is untouched";
}

TEST_F(DomTest, GetChildNodesListsTheChildrenInOrder) {
    QXElement* root = RootWith({"a", "b", "c"});
    QXNodeList* children = root->getChildNodes();
    EXPECT_EQ(Names(children), (Strings{"a", "b", "c"}));
    std::unique_ptr<QXNode> removed(root->removeChild(Child(root, "b")));
    // The call refills the same list object, so it has to come before the names are read again; it
    // also shows that the old pointer stays valid.
    EXPECT_EQ(root->getChildNodes(), children);
    EXPECT_EQ(Names(children), (Strings{"a", "c"}));
    std::unique_ptr<QXElement> lone(doc_.createElement("lone"));
    // A node without children answers with an empty list, unlike the document without a root,
    // which gives null for a search by name.
    EXPECT_EQ(lone->getChildNodes()->getLength(), 0u);
}

TEST_F(DomTest, AppendChildMovesAndRefusesWhatWouldBreakTheTree) {
    QXElement* root = RootWith({"a", "b"});
    QXElement* a = Child(root, "a");
    QXElement* b = Child(root, "b");
    QXElement* leaf = doc_.createElement("leaf");
    a->appendChild(leaf);

    // leaf is still a child of a. Linking it below b must take it out of a first, or it would
    // stand in two sibling lists.
    EXPECT_EQ(b->appendChild(leaf), leaf);
    EXPECT_EQ(ChildNames(a), Strings{});
    EXPECT_EQ(ChildNames(b), Strings{"leaf"});
    EXPECT_EQ(leaf->getParentNode(), b);

    EXPECT_EQ(a->appendChild(b), b) << "a sibling with children moves below a";
    EXPECT_EQ(ChildNames(root), Strings{"a"});

    // One link that must be refused: node offered to target as a child, with what naming the case
    // in a failure.
    struct Refusal {
        const char* what;
        QXElement* target;
        QXNode* node;
    };
    QXDocument other;
    std::unique_ptr<QXElement> foreign(other.createElement("F"));
    std::unique_ptr<QXAttribute> attribute(doc_.createAttribute("at"));
    // By now the tree is R > a > b > leaf. b and the root are both ancestors of leaf, so linking
    // either below it would close a ring and cut it off from the document.
    const Refusal refusals[] = {
        {"null", a, nullptr},
        {"itself", a, a},
        {"its parent", leaf, b},
        {"the root", leaf, root},
        {"an attribute", a, attribute.get()},
        {"a document", a, &other},
        {"another document's element", a, foreign.get()},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(refusal.target->appendChild(refusal.node), nullptr) << refusal.what;
        // With a null reference insertBefore means append, so it has to refuse on the same
        // grounds.
        EXPECT_EQ(refusal.target->insertBefore(refusal.node, nullptr), nullptr) << refusal.what;
    }
    // The whole chain is compared after the refusals, so an attempt that unlinked a node before
    // refusing it would show up here.
    EXPECT_EQ(ChildNames(root), Strings{"a"});
    EXPECT_EQ(ChildNames(a), Strings{"b"});
    EXPECT_EQ(ChildNames(b), Strings{"leaf"});
    EXPECT_EQ(doc_.getDocumentElement(), root);
}

TEST_F(DomTest, LinkingANodeOfADetachedTreeUnlinksItFirst) {
    RootWith({});
    std::unique_ptr<QXElement> detached(doc_.createElement("D"));
    QXElement* inner = doc_.createElement("inner");
    detached->appendChild(inner);
    // tail follows inner, so its link to the previous sibling has to be cleared when inner leaves.
    detached->appendChild(doc_.createElement("tail"));

    QXElement* root = doc_.getDocumentElement();
    EXPECT_EQ(root->appendChild(inner), inner);
    EXPECT_EQ(ChildNames(detached.get()), Strings{"tail"});
    EXPECT_EQ(ChildNames(root), Strings{"inner"});

    QXElement* tail = Child(detached.get(), "tail");
    // Moves the last child out of the detached tree and places it in front of a node that came
    // from there earlier.
    EXPECT_EQ(root->insertBefore(tail, inner), tail);
    EXPECT_EQ(ChildNames(detached.get()), Strings{});
    EXPECT_EQ(ChildNames(root), (Strings{"tail", "inner"}));
}

TEST_F(DomTest, MovingTheRootBelowAnotherElementClearsTheDocumentsRoot) {
    QXElement* root = RootWith({"a"});
    QXElement* holder = doc_.createElement("holder");
    // The root has no parent link that would lead back to the document, so the move has to clear
    // the document's own pointer to it. Otherwise root would be held both by holder and by the
    // document.
    EXPECT_EQ(holder->appendChild(root), root);
    EXPECT_EQ(doc_.getDocumentElement(), nullptr);
    EXPECT_EQ(doc_.hasChildNodes(), 0);
    EXPECT_EQ(root->getParentNode(), holder);
    // The document has no root now, so holder can take the place and brings the old root R and its
    // child a along.
    EXPECT_EQ(doc_.appendChild(holder), holder);
    EXPECT_EQ(Names(doc_.getElementsByTagName("*")), (Strings{"holder", "R", "a"}));
}

TEST_F(DomTest, InsertBeforePlacesTheNodeBeforeItsReference) {
    struct Case {
        const char* node;  // child to move, or nullptr for a new "n"
        const char* ref;   // reference child, or nullptr to append
        Strings expected;
    };
    // Moving "a" before "c" first takes it out, leaving b, c, and then puts it in front of c: b,
    // a, c. The last two rows must change nothing: b already stands before c, and in the final row
    // the node is its own reference.
    const Case cases[] = {
        {nullptr, "a", {"n", "a", "b", "c"}},
        {nullptr, "c", {"a", "b", "n", "c"}},
        {nullptr, nullptr, {"a", "b", "c", "n"}},
        {"c", "a", {"c", "a", "b"}},
        {"a", "c", {"b", "a", "c"}},
        {"b", "c", {"a", "b", "c"}},
        {"b", "b", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        // Each row reorders the children, so each starts from a new tree with a, b, c.
        QXDocument doc;
        QXElement* root = doc.createElement("R");
        doc.appendChild(root);
        for (const char* name : {"a", "b", "c"}) {
            root->appendChild(doc.createElement(name));
        }
        // Searches the direct children of the current row's root, and gives null for an unknown
        // name.
        auto find = [&](const char* name) -> QXNode* {
            for (QXNode* n = root->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
                if (std::strcmp(n->getNodeName(), name) == 0) {
                    return n;
                }
            }
            return nullptr;
        };
        QXNode* node = c.node != nullptr ? find(c.node) : doc.createElement("n");
        QXNode* ref = c.ref != nullptr ? find(c.ref) : nullptr;
        // The node itself is returned in each row, including those that leave the order unchanged.
        EXPECT_EQ(root->insertBefore(node, ref), node)
            << (c.node ? c.node : "n") << " before " << (c.ref ? c.ref : "-");
        EXPECT_EQ(ChildNames(root), c.expected)
            << (c.node ? c.node : "n") << " before " << (c.ref ? c.ref : "-");
    }
}

TEST_F(DomTest, InsertBeforeAReferenceThatIsNotAChildIsRefused) {
    QXElement* root = RootWith({"a"});
    QXElement* a = Child(root, "a");
    QXElement* grandchild = doc_.createElement("g");
    a->appendChild(grandchild);
    std::unique_ptr<QXElement> node(doc_.createElement("n"));
    // grandchild lies below root but is not its direct child, so it cannot mark a place in root's
    // list.
    EXPECT_EQ(root->insertBefore(node.get(), grandchild), nullptr);
    // The refusal must leave node unlinked, because the unique_ptr would otherwise delete a node
    // that is still in the tree.
    EXPECT_EQ(node->getParentNode(), nullptr);
    EXPECT_EQ(ChildNames(root), Strings{"a"});
    EXPECT_EQ(ChildNames(a), Strings{"g"});
}

TEST_F(DomTest, ReplaceChildPutsTheNodeInTheOldPlace) {
    struct Case {
        Strings children;
        const char* old;
        const char* node;  // existing child, or nullptr for a new "n"
        Strings expected;
    };
    // Where the new node is already a child, it leaves its old place and the list gets shorter.
    // Replacing "c" by "a" in a, b, c takes a out, leaving b, c, and then puts it where c stood:
    // b, a. The rows with neighbouring nodes cover the case where the node moved is itself next to
    // the one replaced.
    const Case cases[] = {
        {{"a"}, "a", nullptr, {"n"}},
        {{"a", "b", "c"}, "a", nullptr, {"n", "b", "c"}},
        {{"a", "b", "c"}, "b", nullptr, {"a", "n", "c"}},
        {{"a", "b", "c"}, "c", nullptr, {"a", "b", "n"}},
        {{"a", "b", "c"}, "a", "b", {"b", "c"}},
        {{"a", "b", "c"}, "b", "a", {"a", "c"}},
        {{"a", "b", "c"}, "c", "a", {"b", "a"}},
        {{"a", "b"}, "a", "b", {"b"}},
    };
    for (const Case& c : cases) {
        QXDocument doc;
        QXElement* root = doc.createElement("R");
        doc.appendChild(root);
        for (const std::string& name : c.children) {
            root->appendChild(doc.createElement(name.c_str()));
        }
        auto find = [&](const char* name) -> QXNode* {
            for (QXNode* n = root->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
                if (std::strcmp(n->getNodeName(), name) == 0) {
                    return n;
                }
            }
            return nullptr;
        };
        QXNode* old = find(c.old);
        QXNode* node = c.node != nullptr ? find(c.node) : doc.createElement("n");
        // The replaced node is handed back unlinked and not deleted, so the unique_ptr has to take
        // it over.
        std::unique_ptr<QXNode> returned(root->replaceChild(node, old));
        EXPECT_EQ(returned.get(), old) << c.old;
        EXPECT_EQ(old->getParentNode(), nullptr);
        // Old sibling links would still lead from the removed node into the tree, so both must be
        // null.
        EXPECT_EQ(old->getPreviousSibling(), nullptr);
        EXPECT_EQ(old->getNextSibling(), nullptr);
        EXPECT_EQ(ChildNames(root), c.expected) << "replacing " << c.old;
    }
}

TEST_F(DomTest, ReplaceChildEdgeCases) {
    QXElement* root = RootWith({"a", "b"});
    QXElement* a = Child(root, "a");
    QXElement* b = Child(root, "b");
    // The returned node is still linked here, so it must not be put into a unique_ptr as in the
    // other calls.
    EXPECT_EQ(root->replaceChild(a, a), a) << "replacing a node by itself changes nothing";
    EXPECT_EQ(ChildNames(root), (Strings{"a", "b"}));

    std::unique_ptr<QXElement> stranger(doc_.createElement("s"));
    std::unique_ptr<QXElement> node(doc_.createElement("n"));
    EXPECT_EQ(root->replaceChild(node.get(), stranger.get()), nullptr) << "old must be a child";
    // The new node would be root itself, which cannot become its own child; the refusal has to
    // come before a is unlinked.
    EXPECT_EQ(root->replaceChild(root, a), nullptr) << "linking test applies";
    EXPECT_EQ(ChildNames(root), (Strings{"a", "b"}));

    // With a null new node the call works like removeChild: b comes back unlinked and nothing
    // takes its place.
    std::unique_ptr<QXNode> removed(root->replaceChild(nullptr, b));
    EXPECT_EQ(removed.get(), b);
    EXPECT_EQ(ChildNames(root), Strings{"a"});
}

TEST_F(DomTest, RemoveChildAndDeleteNodeUnlinkWithoutDeleting) {
    QXElement* root = RootWith({"a", "b", "c"});
    QXElement* b = Child(root, "b");
    QXElement* grandchild = doc_.createElement("g");
    b->appendChild(grandchild);

    EXPECT_EQ(root->removeChild(grandchild), nullptr) << "not a child of root";
    EXPECT_EQ(root->removeChild(nullptr), nullptr);
    std::unique_ptr<QXNode> removed(root->removeChild(b));
    EXPECT_EQ(removed.get(), b);
    EXPECT_EQ(ChildNames(root), (Strings{"a", "c"}));
    // The removed node keeps its own subtree, so grandchild goes with b and is freed along with
    // it.
    EXPECT_EQ(ChildNames(b), Strings{"g"});

    QXElement* c = Child(root, "c");
    // Despite its name DeleteNode only unlinks. The node is still alive afterwards and has to be
    // freed by the test.
    EXPECT_EQ(root->DeleteNode(c), 0);
    std::unique_ptr<QXElement> owned_c(c);
    EXPECT_EQ(ChildNames(root), Strings{"a"});

    // Outside the document's tree nothing is unlinked, yet the result is still 0.
    QXElement* a = Child(root, "a");
    // grandchild hangs below b, which has been removed, so it no longer belongs to the document's
    // tree.
    EXPECT_EQ(a->DeleteNode(grandchild), 0);
    EXPECT_EQ(ChildNames(b), Strings{"g"});
    EXPECT_EQ(a->DeleteNode(nullptr), 0);
    QXDocument other;
    QXElement* other_root = other.createElement("O");
    other.appendChild(other_root);
    QXElement* other_child = other.createElement("oc");
    other_root->appendChild(other_child);
    EXPECT_EQ(a->DeleteNode(other_child), 0);
    EXPECT_EQ(ChildNames(other_root), Strings{"oc"});
    // The root is not unlinked this way either, and 0 comes back all the same. The result thus
    // does not tell whether something was unlinked.
    EXPECT_EQ(a->DeleteNode(root), 0);
    EXPECT_EQ(doc_.getDocumentElement(), root);
}

TEST_F(DomTest, DeletingALinkedElementUnlinksItFirst) {
    QXElement* root = RootWith({"a", "b", "c"});
    // The destructor has to join a and c before the memory goes, or the walk below would run into
    // the deleted node.
    delete Child(root, "b");
    EXPECT_EQ(ChildNames(root), (Strings{"a", "c"}));
    delete root;
    // Deleting the root must also clear the document's pointer to it, since doc_ outlives the test
    // body and would be left with a dead node.
    EXPECT_EQ(doc_.getDocumentElement(), nullptr);
    EXPECT_EQ(doc_.getChildNodes()->getLength(), 0u);
}

TEST_F(DomTest, AttributesKeepDuplicatesAndFindTheFirst) {
    QXElement* root = RootWith({});
    // No attribute has been set yet, so both calls must cope with an element that has no map.
    EXPECT_EQ(root->getAttribute("a"), nullptr);
    EXPECT_EQ(root->removeAttribute("a"), 0);
    QXAttribute* first = root->setAttribute("a", "1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getOwnerElement(), root);
    // An attribute knows its owner element but is not a child in the tree, so its parent link
    // stays null.
    EXPECT_EQ(first->getParentNode(), nullptr);
    root->setAttribute("b", "x");
    root->setAttribute("a", "2");
    QXNamedNodeMap* map = root->getAttributes();
    ASSERT_NE(map, nullptr);
    // Setting a name again adds a second entry instead of changing the first, and the map keeps
    // the order of setting.
    EXPECT_EQ(Names(map), (Strings{"a", "b", "a"}));
    EXPECT_STREQ(root->getAttribute("a"), "1");
    EXPECT_EQ(root->getAttributeNode("a"), first);
    EXPECT_EQ(map->getNamedItem("a"), first);
    EXPECT_EQ(map->item(2u), map->item(2ul));
    // Attribute names are compared with case.
    EXPECT_EQ(map->getNamedItem("A"), nullptr);

    // Each call removes one entry, the first match. Of "1" and "2" the first call takes "1", which
    // lets "2" show through; the second takes "2", and the third finds nothing and returns 0.
    EXPECT_EQ(root->removeAttribute("a"), 1);
    EXPECT_STREQ(root->getAttribute("a"), "2");
    EXPECT_EQ(root->removeAttribute("a"), 1);
    EXPECT_EQ(root->removeAttribute("a"), 0);
    EXPECT_EQ(root->removeAttribute("b"), 1);
    EXPECT_EQ(root->getAttributes(), map) << "the emptied map stays";
    EXPECT_EQ(map->getLength(), 0u);
}

TEST_F(DomTest, AttributeNodesAreAddedOnceAndMoveBetweenElements) {
    QXElement* root = RootWith({"a", "b"});
    QXElement* a = Child(root, "a");
    QXElement* b = Child(root, "b");
    QXAttribute* attribute = doc_.createAttribute("k");
    EXPECT_EQ(a->setAttribute(attribute), attribute);
    a->setAttribute("z", "1");
    // Setting a node that the element already holds must not add it twice, nor move it behind z.
    EXPECT_EQ(a->setAttribute(attribute), attribute);
    EXPECT_EQ(Names(a->getAttributes()), (Strings{"k", "z"})) << "the same node is listed once, in place";
    // Removing z leaves k as the single entry, so the map of a must be empty once the attribute
    // moves to b.
    EXPECT_EQ(a->removeAttribute("z"), 1);
    EXPECT_STREQ(a->getAttribute("k"), nullptr) << "value-less";

    // The attribute is still held by a, so setting it on b has to take it out of a's map first;
    // otherwise two elements would own one node.
    EXPECT_EQ(b->setAttribute(attribute), attribute);
    EXPECT_EQ(a->getAttributes()->getLength(), 0u);
    EXPECT_EQ(b->getAttributeNode("k"), attribute);
    EXPECT_EQ(attribute->getOwnerElement(), b);

    // A different node with the same name. removeAttributeNode uses it only to look up the name
    // and returns the attribute actually stored, which then belongs to the test.
    std::unique_ptr<QXAttribute> probe(doc_.createAttribute("k"));
    std::unique_ptr<QXAttribute> taken(b->removeAttributeNode(probe.get()));
    EXPECT_EQ(taken.get(), attribute) << "found by name";
    EXPECT_EQ(taken->getOwnerElement(), nullptr);
    EXPECT_EQ(b->removeAttributeNode(probe.get()), nullptr);
    EXPECT_EQ(b->removeAttributeNode(nullptr), nullptr);

    QXDocument other;
    std::unique_ptr<QXAttribute> foreign(other.createAttribute("f"));
    // An attribute created by another document is refused, and foreign stays with the test.
    EXPECT_EQ(a->setAttribute(foreign.get()), nullptr);
    EXPECT_EQ(a->setAttribute(static_cast<QXAttribute*>(nullptr)), nullptr);
    // A clone is accepted where its original is not, and it takes on the document of the element
    // it is set on.
    QXAttribute* foreign_clone = static_cast<QXAttribute*>(foreign->cloneNode(0));
    EXPECT_EQ(a->setAttribute(foreign_clone), foreign_clone);
    EXPECT_EQ(foreign_clone->getOwnerDocument(), &doc_);

    QXNamedNodeMap* map = a->getAttributes();
    // The map is a second way in and keeps the same rule: an element or a null must not get into
    // it.
    EXPECT_EQ(map->setNamedItem(root), nullptr);
    EXPECT_EQ(map->setNamedItem(nullptr), nullptr);
    // The removed node is handed to the caller, like the result of removeAttributeNode.
    std::unique_ptr<QXNode> removed(map->removeNamedItem("f"));
    EXPECT_EQ(removed.get(), foreign_clone);
    EXPECT_EQ(map->removeNamedItem("f"), nullptr);
}

TEST_F(DomTest, DeletingAnAttributeTakesItOutOfItsMap) {
    QXElement* root = RootWith({});
    root->setAttribute("a", "1");
    QXAttribute* doomed = root->setAttribute("b", "2");
    root->setAttribute("c", "3");
    // The entry in the middle is deleted directly, without going through the map; its destructor
    // has to remove it there, or the map would keep a dangling pointer.
    delete doomed;
    EXPECT_EQ(Names(root->getAttributes()), (Strings{"a", "c"}));
}

TEST_F(DomTest, ContentAppendsAndTrims) {
    struct Case {
        std::vector<std::string> pieces;
        const char* appended;  // nullptr: none
        const char* trimmed;   // nullptr: none
    };
    // Appending empty pieces leaves the element without content. Trimming removes blanks, tabs,
    // carriage returns and line feeds at both ends but keeps those inside, so "\n x y \t" becomes
    // "x y". Content made of such characters alone becomes none and not "". A form feed is not
    // trimmed.
    const Case cases[] = {
        {{}, nullptr, nullptr},
        {{"", ""}, nullptr, nullptr},
        {{"a", "b", "c"}, "abc", "abc"},
        {{" \t", "\r\n", " "}, " \t\r\n ", nullptr},
        {{"\n", " x y ", "\t"}, "\n x y \t", "x y"},
        {{"\f", "a"}, "\fa", "\fa"},
    };
    for (const Case& c : cases) {
        QXElement* element = doc_.createElement("e");
        std::unique_ptr<QXElement> owner(element);
        for (const std::string& piece : c.pieces) {
            EXPECT_EQ(element->AppendContent(piece.data(), piece.size()), 0);
        }
        // EXPECT_STREQ takes a null on either side and matches it only with another null, so none
        // and "" are told apart.
        EXPECT_STREQ(element->getContent(), c.appended);
        element->TrimContent();
        EXPECT_STREQ(element->getContent(), c.trimmed);
    }
}

TEST_F(DomTest, ContentNoneAndEmptyStayDistinct) {
    QXElement* root = RootWith({});
    EXPECT_EQ(root->getContent(), nullptr);
    root->setContent("");
    // Stops the test on null, because here an empty content must remain a string.
    ASSERT_NE(root->getContent(), nullptr);
    EXPECT_STREQ(root->getContent(), "");
    // setContent replaces the old text, whereas AppendContent adds to it.
    root->setContent("new");
    EXPECT_STREQ(root->getContent(), "new");
}

TEST_F(DomTest, CloneNodeCopiesNoneAsNone) {
    QXElement* root = RootWith({"child"});
    // Has no value, so a copy that turned a missing value into "" would be noticed below.
    root->setAttribute(doc_.createAttribute("bare"));
    root->setAttribute("k", "v");
    Child(root, "child")->setContent("text");

    // Attributes are copied in both rounds; the argument decides only about the children.
    for (int deep : {0, 1}) {
        std::unique_ptr<QXElement> copy(static_cast<QXElement*>(root->cloneNode(deep)));
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->getTagName(), "R");
        EXPECT_EQ(copy->getContent(), nullptr);
        // A copy starts outside the tree, although its original is the root of doc_, so the test
        // owns it.
        EXPECT_EQ(copy->getParentNode(), nullptr);
        EXPECT_EQ(copy->getOwnerDocument(), &doc_);
        EXPECT_EQ(Names(copy->getAttributes()), (Strings{"bare", "k"}));
        EXPECT_EQ(copy->getAttribute("bare"), nullptr);
        EXPECT_STREQ(copy->getAttribute("k"), "v");
        // The copy must have its own attribute nodes. Shared ones would be freed twice and name
        // the wrong owner element.
        EXPECT_NE(copy->getAttributeNode("k"), root->getAttributeNode("k"));
        EXPECT_EQ(copy->getAttributeNode("k")->getOwnerElement(), copy.get());
        if (deep == 0) {
            EXPECT_EQ(copy->hasChildNodes(), 0);
        } else {
            ASSERT_EQ(ChildNames(copy.get()), Strings{"child"});
            auto* child = static_cast<QXElement*>(copy->getFirstChild());
            EXPECT_NE(child, Child(root, "child"));
            EXPECT_STREQ(child->getContent(), "text");
        }
    }

    std::unique_ptr<QXAttribute> bare(doc_.createAttribute("bare"));
    std::unique_ptr<QXNode> bare_copy(bare->cloneNode(1));
    EXPECT_STREQ(bare_copy->getNodeName(), "bare");
    EXPECT_EQ(bare_copy->getNodeValue(), nullptr);
    EXPECT_EQ(bare_copy->getOwnerDocument(), &doc_);
}

TEST_F(DomTest, DeepCloneKeepsContentOrderAndAttributesAtEveryLevel) {
    QXElement* root = RootWith({"a", "b"});
    root->setContent("rc");
    QXElement* a = Child(root, "a");
    a->appendChild(doc_.createElement("a1"));
    a->appendChild(doc_.createElement("a2"));
    // Puts an attribute two levels below the root, where a clone that copied attributes only for
    // its top element would lose it.
    static_cast<QXElement*>(a->getLastChild())->setAttribute("x", "y");
    Child(root, "b")->appendChild(doc_.createElement("b1"));

    std::unique_ptr<QXElement> copy(static_cast<QXElement*>(root->cloneNode(1)));
    EXPECT_STREQ(copy->getContent(), "rc");
    // The names are in document order, so a1 and a2 before b shows that both levels kept their
    // structure.
    EXPECT_EQ(Names(copy->getElementsByTagName("*")), (Strings{"R", "a", "a1", "a2", "b", "b1"}));
    EXPECT_STREQ(static_cast<QXElement*>(copy->getElementsByTagName("a2")->item(0ul))->getAttribute("x"),
                 "y");
    EXPECT_EQ(Names(root->getElementsByTagName("*")), (Strings{"R", "a", "a1", "a2", "b", "b1"}))
        << "the source is unchanged";
}

TEST_F(DomTest, ClonesFromAnotherDocumentAreAdoptedWithTheirSubtree) {
    QXElement* root = RootWith({});
    // Declared outside the block so that it outlasts the document it was cloned from.
    QXNode* clone = nullptr;
    {
        QXDocument other;
        QXElement* source = other.createElement("S");
        other.appendChild(source);
        QXElement* inner = other.createElement("I");
        source->appendChild(inner);
        inner->setAttribute("k", "v");
        clone = source->cloneNode(1);
        // The original S would be refused here as a node of another document, but its clone may be
        // linked and is taken over by doc_.
        ASSERT_EQ(root->appendChild(clone), clone);
    }
    // The other document is gone; every node of the clone must name this one.
    QXNodeList* all = root->getElementsByTagName("*");
    ASSERT_EQ(all->getLength(), 3u);
    for (unsigned long i = 0; i < all->getLength(); ++i) {
        EXPECT_EQ(all->item(i)->getOwnerDocument(), &doc_) << all->item(i)->getNodeName();
    }
    auto* inner = static_cast<QXElement*>(all->item(2ul));
    // Attributes are not in the element list, so their document is checked separately.
    EXPECT_EQ(inner->getAttributeNode("k")->getOwnerDocument(), &doc_);
    // inner is a child of S and not of root, which shows that the node passed decides what is
    // unlinked, not the node the call is made on.
    EXPECT_EQ(root->DeleteNode(inner), 0);
    delete inner;
    EXPECT_EQ(Names(root->getElementsByTagName("*")), (Strings{"R", "S"}));
}

TEST_F(DomTest, AForeignCloneThatIsAnotherDocumentsRootMovesOut) {
    RootWith({});
    QXDocument other;
    std::unique_ptr<QXElement> source(other.createElement("S"));
    QXNode* clone = source->cloneNode(1);
    ASSERT_EQ(other.appendChild(clone), clone);
    EXPECT_EQ(doc_.getDocumentElement()->appendChild(clone), clone);
    // The clone was the root of other. Had it stayed there as well, both documents would try to
    // destroy it.
    EXPECT_EQ(other.getDocumentElement(), nullptr);
    EXPECT_EQ(clone->getOwnerDocument(), &doc_);
}

TEST_F(DomTest, DocumentCloneHoldsACloneOfTheRoot) {
    QXElement* root = RootWith({"a"});
    root->setAttribute("k", "v");
    std::unique_ptr<QXDocument> copy(static_cast<QXDocument*>(doc_.cloneNode(1)));
    ASSERT_NE(copy, nullptr);
    QXElement* copy_root = copy->getDocumentElement();
    ASSERT_NE(copy_root, nullptr);
    EXPECT_NE(copy_root, root);
    EXPECT_EQ(copy_root->getOwnerDocument(), copy.get());
    // The copy must name itself as the document on every level checked here; a link back to doc_
    // would dangle if the original were destroyed first.
    EXPECT_EQ(copy_root->getAttributeNode("k")->getOwnerDocument(), copy.get());
    EXPECT_EQ(Names(copy->getElementsByTagName("*")), (Strings{"R", "a"}));
    EXPECT_EQ(copy->getElementsByTagName("a")->item(0ul)->getOwnerDocument(), copy.get());

    QXDocument empty;
    std::unique_ptr<QXNode> empty_copy(empty.cloneNode(1));
    // Cloning a document without a root gives an empty document and not null.
    EXPECT_EQ(empty_copy->hasChildNodes(), 0);
}

// Large trees: every operation must stay linear and free of recursion by depth.
class LargeTreeTest : public testing::Test {
protected:
    QXDocument doc_;
    qxxml_test::TempFolder folder_;
};

TEST_F(LargeTreeTest, DeepTreeIsBuiltSearchedClonedSavedAndDestroyed) {
    // At this depth a function calling itself once per level would need 10 MB of stack with as
    // little as 50 bytes a call.
    constexpr int kDepth = 200000;
    QXElement* current = doc_.createElement("d");
    doc_.appendChild(current);
    for (int i = 1; i < kDepth; ++i) {
        QXElement* child = doc_.createElement("d");
        // current grows deeper with each round. Climbing the whole parent chain for every append
        // would add up to about 200000 * 200000 / 2, or 20 thousand million steps.
        ASSERT_EQ(current->appendChild(child), child);
        current = child;
    }
    current->setContent("bottom");
    QXElement* bottom = current;

    EXPECT_EQ(doc_.getElementsByTagName("d")->getLength(), static_cast<unsigned long>(kDepth));
    EXPECT_EQ(bottom->appendChild(doc_.getDocumentElement()), nullptr) << "the root is an ancestor";

    std::unique_ptr<QXElement> copy(static_cast<QXElement*>(doc_.getDocumentElement()->cloneNode(1)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getElementsByTagName("*")->getLength(), static_cast<unsigned long>(kDepth));
    // Freed here on purpose, while doc_ is still in use: destroying a deep tree must work without
    // recursion too.
    copy.reset();

    const std::string path = folder_.File("deep.xml");
    ASSERT_EQ(doc_.save(path.c_str(), 0), 0);
    std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // Writes one tag fewer than the depth, because the innermost element is added below together
    // with its content.
    for (int i = 0; i < kDepth - 1; ++i) {
        expected += "<d>";
    }
    expected += "<d>bottom</d>";
    for (int i = 0; i < kDepth - 1; ++i) {
        expected += "</d>";
    }
    // Compared with == because EXPECT_EQ would print both texts on a mismatch, about 1.4 million
    // characters each.
    EXPECT_TRUE(qxxml_test::ReadBytes(path) == expected);

    // Moving the deepest node to the top walks the parent chain once.
    QXElement* parent = static_cast<QXElement*>(bottom->getParentNode());
    EXPECT_EQ(doc_.getDocumentElement()->insertBefore(bottom, nullptr), bottom);
    EXPECT_EQ(parent->hasChildNodes(), 0);
    // DeleteNode takes the emptied element out of the tree and leaves the freeing to the delete
    // that follows.
    EXPECT_EQ(doc_.getDocumentElement()->DeleteNode(parent), 0);
    delete parent;

    std::unique_ptr<QXDocument> doc_copy(static_cast<QXDocument*>(doc_.cloneNode(1)));
    // One less than before, because parent is gone while bottom is still there as a child of the
    // root.
    EXPECT_EQ(doc_copy->getElementsByTagName("d")->getLength(), static_cast<unsigned long>(kDepth - 1));
}

TEST_F(LargeTreeTest, WideTreeIsBuiltSearchedClonedSavedAndDestroyed) {
    constexpr unsigned long kSiblings = 250000;
    constexpr int kAttributes = 50000;
    QXElement* root = doc_.createElement("root");
    doc_.appendChild(root);
    for (unsigned long i = 0; i < kSiblings; ++i) {
        // The names alternate starting with "even", so each occurs 125000 times.
        root->appendChild(doc_.createElement(i % 2 == 0 ? "even" : "odd"));
    }
    auto* holder = static_cast<QXElement*>(root->getFirstChild());
    for (int i = 0; i < kAttributes; ++i) {
        const std::string name = "a" + std::to_string(i);
        ASSERT_NE(holder->setAttribute(name.c_str(), "v"), nullptr);
    }
    // The last name set, a49999, has to be found behind all the others.
    EXPECT_STREQ(holder->getAttribute(("a" + std::to_string(kAttributes - 1)).c_str()), "v");

    QXNodeList* children = root->getChildNodes();
    ASSERT_EQ(children->getLength(), kSiblings);
    unsigned long odd = 0;
    for (unsigned long i = 0; i < children->getLength(); ++i) {
        // Reading by index must not walk the siblings from the start, which would cost about 31
        // thousand million steps over the whole loop.
        odd += std::strcmp(children->item(i)->getNodeName(), "odd") == 0 ? 1 : 0;
    }
    EXPECT_EQ(odd, kSiblings / 2);
    EXPECT_EQ(root->getElementsByTagName("even")->getLength(), kSiblings / 2);

    std::unique_ptr<QXDocument> copy(static_cast<QXDocument*>(doc_.cloneNode(1)));
    EXPECT_EQ(copy->getDocumentElement()->getChildNodes()->getLength(), kSiblings);
    auto* copied_holder = static_cast<QXElement*>(copy->getDocumentElement()->getFirstChild());
    EXPECT_EQ(copied_holder->getAttributes()->getLength(), static_cast<unsigned long>(kAttributes));

    const std::string path = folder_.File("wide.xml");
    // The copy is saved and not the original, so the file also confirms that the clone kept its
    // order.
    ASSERT_EQ(copy->save(path.c_str(), 1), 0);
    const std::string bytes = qxxml_test::ReadBytes(path);
    // The closing line has 9 characters: carriage return, line feed and the seven of </root>.
    EXPECT_EQ(bytes.compare(bytes.size() - 9, 9, "\r\n</root>"), 0);
    // The first child carries the attributes, so the pair found here starts at the second child at
    // the earliest.
    EXPECT_NE(bytes.find("\r\n\t<odd/>\r\n\t<even/>\r\n"), std::string::npos);

    // Removing every child one by one from the front stays linear.
    while (QXNode* child = root->getFirstChild()) {
        // removeChild gives the node back to the caller, so it must be deleted here; the loop then
        // reads the new first child and ends when there is none.
        delete root->removeChild(child);
    }
    EXPECT_EQ(root->hasChildNodes(), 0);
}

}  // namespace
