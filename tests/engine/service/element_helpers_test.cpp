/*
 * Checks two helpers that create an element, attach it to a parent and return it. Elements are
 * built top down, since a parent must exist before its children, and the results are read back
 * through parent, sibling, content and attribute links. The refusal checks come last in both
 * tests, so the closing child counts show that a failed call changed nothing in the tree.
 */
#include "engine/service/element_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps an element without content, "(null)", apart from one with empty content, "". It also
// avoids building a std::string from a null pointer, which is undefined.
std::string Text(const char* text) {
    return text == nullptr ? "(null)" : text;
}

TEST(ElementHelpersTest, AppendElementWithAttribute) {
    QXDocument document;
    QXElement* root = document.createElement("SelfUpdateList");
    ASSERT_EQ(document.appendChild(root), root);

    QXElement* application = AppendElementWithAttribute("Application", &document, root, nullptr,
                                                        "ApplicationName", "NorvanePatchwell");
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->getParentNode(), root);
    EXPECT_EQ(Text(application->getContent()), "(null)");
    EXPECT_EQ(Text(application->getAttribute("ApplicationName")), "NorvanePatchwell");

    // The content is already escaped and must come back unchanged, not as "a &amp;amp; b". With a
    // null attribute name the value "x" is dropped and no attribute list is created.
    QXElement* name =
        AppendElementWithAttribute("UPDATENAME", &document, application, "a &amp; b", nullptr, "x");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Text(name->getContent()), "a &amp; b");
    EXPECT_EQ(name->getAttributes(), nullptr);
    QXElement* empty = AppendElementWithAttribute("CMDLINE", &document, application, "", nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Text(empty->getContent()), "");
    EXPECT_EQ(application->getLastChild(), empty);
    EXPECT_EQ(empty->getPreviousSibling(), name);

    EXPECT_EQ(AppendElementWithAttribute(nullptr, &document, root, "t", nullptr, nullptr), nullptr);
    EXPECT_EQ(AppendElementWithAttribute("A", nullptr, root, "t", nullptr, nullptr), nullptr);
    EXPECT_EQ(AppendElementWithAttribute("A", &document, nullptr, "t", nullptr, nullptr), nullptr);
    // A document takes one root only; the refused element is not left behind.
    EXPECT_EQ(AppendElementWithAttribute("Second", &document, &document, "t", "a", "v"), nullptr);
    // Still one child after the refusals: UPDATENAME and CMDLINE hang under application, not under
    // root.
    EXPECT_EQ(document.getFirstChild(), root);
    EXPECT_EQ(root->getChildNodes()->getLength(), 1ul);
}

TEST(ElementHelpersTest, AppendEmptyElement) {
    QXDocument document;
    // The document is passed twice, as the parent and as the creator of the element.
    QXElement* root = AppendEmptyElement("contentCatalog", &document, &document);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(document.getFirstChild(), root);
    QXElement* content = AppendEmptyElement("content", root, &document);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getParentNode(), root);
    EXPECT_EQ(Text(content->getContent()), "(null)");

    EXPECT_EQ(AppendEmptyElement(nullptr, root, &document), nullptr);
    EXPECT_EQ(AppendEmptyElement("x", nullptr, &document), nullptr);
    EXPECT_EQ(AppendEmptyElement("x", root, nullptr), nullptr);
    EXPECT_EQ(AppendEmptyElement("second", &document, &document), nullptr);
    EXPECT_EQ(root->getChildNodes()->getLength(), 1ul);
}

}  // namespace
