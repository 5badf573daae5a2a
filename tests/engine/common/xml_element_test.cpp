/*
 * Checks the helper that creates an element, gives it optional content and appends it to a parent.
 * The accepted calls are followed through the sibling links of the tree. The refused ones must
 * return null and leave the tree as it was.
 */
#include "engine/common/xml_element.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(AppendChildElementTest, AppendsAsLastChildWithOptionalContent) {
    QXDocument document;
    QXElement* root = document.createElement("contentCatalog");
    ASSERT_EQ(document.appendChild(root), root);

    // Null content leaves the element without any, while the empty string used below is stored as
    // empty content.
    QXElement* first = AppendChildElement(&document, "content", root, nullptr);
    // The content is kept as given, so the entity comes back unchanged.
    QXElement* second = AppendChildElement(&document, "ID", root, "A&amp;1");
    QXElement* empty = AppendChildElement(&document, "NAME", root, "");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(empty, nullptr);

    EXPECT_EQ(root->getFirstChild(), first);
    EXPECT_EQ(first->getNextSibling(), second);
    EXPECT_EQ(root->getLastChild(), empty);
    EXPECT_EQ(first->getContent(), nullptr);
    EXPECT_STREQ(second->getContent(), "A&amp;1");
    EXPECT_STREQ(empty->getContent(), "");
    EXPECT_STREQ(second->getTagName(), "ID");
}

TEST(AppendChildElementTest, RefusalsCreateNothing) {
    QXDocument document;
    QXElement* root = document.createElement("History");
    document.appendChild(root);
    // An attribute is a node too, but one that takes no children, which makes it the refusing
    // parent below.
    QXAttribute* attribute = root->setAttribute("kind", "5");
    ASSERT_NE(attribute, nullptr);

    const struct {
        const char* label;
        QXDocument* document;
        const char* tag;
        QXNode* parent;
    } cases[] = {
        {"no document", nullptr, "Item", root},
        {"no tag", &document, nullptr, root},
        {"no parent", &document, "Item", nullptr},
        {"parent refuses children", &document, "Item", attribute},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppendChildElement(c.document, c.tag, c.parent, "text"), nullptr) << c.label;
        // The root is checked after each case, since a null result alone would not show that
        // nothing was appended.
        EXPECT_FALSE(root->hasChildNodes()) << c.label;
    }
}

}  // namespace
