#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "qxxml/QXDom.h"
#include "tests/xml/dom_helpers.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Creates an element and links it below parent, which then holds it. With a null content the
// element stays without content and is written as <L2/>, whereas "" counts as content and gives
// <R></R>. The result of appendChild is not checked, so parent must be able to take the element.
QXElement* Add(QXDocument& doc, QXNode* parent, const char* name, const char* content = nullptr) {
    QXElement* element = doc.createElement(name);
    if (content != nullptr) {
        element->setContent(content);
    }
    parent->appendChild(element);
    return element;
}

// R > C > (L1 "17", L2)
void SevenLines(QXDocument& doc) {
    // The inner call makes R the root and returns it, and the outer one puts C below it.
    QXElement* c = Add(doc, Add(doc, &doc, "R"), "C");
    Add(doc, c, "L1", "17");
    Add(doc, c, "L2");
}

// One tree and the file it must produce. formatted goes straight to save: 1 asks for the indented
// layout, 0 for a single line.
struct GoldenCase {
    const char* what;
    std::function<void(QXDocument&)> build;
    int formatted;
    std::string expected;
};

class DocumentWriterTest : public testing::Test {
protected:
    std::string SaveAndRead(QXDocument& doc, int formatted) {
        const std::string path = folder_.File("out.xml");
        EXPECT_EQ(doc.save(path.c_str(), formatted), 0);
        return qxxml_test::ReadBytes(path);
    }
    // Takes the root's children out and saves them one by one with a QXDocumentSaver.
    std::string SaveChildByChildAndRead(QXDocument& doc, int formatted) {
        std::vector<std::unique_ptr<QXNode>> children;
        if (QXElement* root = doc.getDocumentElement()) {
            while (QXNode* child = root->getFirstChild()) {
                children.emplace_back(root->removeChild(child));
            }
        }
        const std::string path = folder_.File("out.xml");
        QXDocumentSaver saver;
        EXPECT_EQ(saver.Begin(&doc, path.c_str(), formatted), 0);
        for (const auto& child : children) {
            EXPECT_EQ(saver.Append(static_cast<QXElement*>(child.get())), 0);
        }
        EXPECT_EQ(saver.Finish(), 0);
        return qxxml_test::ReadBytes(path);
    }
    // Saves the root's children without handing over any element: each is written with OpenElement,
    // AppendLeaf and CloseElement. Null when the tree holds what these cannot write (attributes, content
    // beside children).
    std::optional<std::string> SaveStreamedAndRead(QXDocument& doc, int formatted) {
        const QXElement* root = doc.getDocumentElement();
        if (root == nullptr || root->getFirstChild() == nullptr) {
            return std::nullopt;
        }
        const std::string path = folder_.File("out.xml");
        QXDocumentSaver saver;
        EXPECT_EQ(saver.Begin(&doc, path.c_str(), formatted), 0);
        for (QXNode* child = root->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (!Stream(saver, static_cast<const QXElement*>(child))) {
                return std::nullopt;
            }
        }
        EXPECT_EQ(saver.Finish(), 0);
        return qxxml_test::ReadBytes(path);
    }
    static bool Stream(QXDocumentSaver& saver, const QXElement* element) {
        if (element->getAttributes() != nullptr) {
            return false;
        }
        if (element->getFirstChild() == nullptr && element->getContent() != nullptr) {
            return saver.AppendLeaf(element->getTagName(), element->getContent()) == 0;
        }
        if (element->getContent() != nullptr || saver.OpenElement(element->getTagName()) != 0) {
            return false;
        }
        for (QXNode* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (!Stream(saver, static_cast<const QXElement*>(child))) {
                return false;
            }
        }
        return saver.CloseElement() == 0;
    }
    // Names in the folder other than the given one (left-over temporary files).
    std::vector<std::string> Others(const std::string& keep) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            if (entry.path().filename() != keep) {
                names.push_back(entry.path().filename());
            }
        }
        return names;
    }

    qxxml_test::TempFolder folder_;
};

TEST_F(DocumentWriterTest, WritesTheExactBytes) {
    const std::string long_text(5000, 'x');
    const std::string long_value(3000, 'v');
    const std::string long_name(2000, 'n');
    const GoldenCase cases[] = {
        {"seven-line layout", SevenLines, 1,
         kDeclaration + "\r\n<R>\r\n\t<C>\r\n\t\t<L1>17</L1>\r\n\t\t<L2/>\r\n\t</C>\r\n</R>"},
        {"seven-line layout on one line", SevenLines, 0, kDeclaration + "<R><C><L1>17</L1><L2/></C></R>"},
        {"siblings at several depths",
         [](QXDocument& doc) {
             QXElement* r = Add(doc, &doc, "R");
             QXElement* a = Add(doc, r, "A");
             Add(doc, Add(doc, a, "B"), "L", "x");
             Add(doc, a, "E");
             Add(doc, r, "F", "");
             Add(doc, r, "G");
         },
         1,
         kDeclaration + "\r\n<R>\r\n\t<A>\r\n\t\t<B>\r\n\t\t\t<L>x</L>\r\n\t\t</B>\r\n\t\t<E/>\r\n\t</"
                        "A>\r\n\t<F></F>\r\n\t<G/>"
                        "\r\n</R>"},
        {"root only", [](QXDocument& doc) { Add(doc, &doc, "R"); }, 1, kDeclaration + "\r\n<R/>"},
        {"root only on one line", [](QXDocument& doc) { Add(doc, &doc, "R"); }, 0, kDeclaration + "<R/>"},
        {"no root", [](QXDocument&) {}, 1, kDeclaration + "\r\n"},
        {"no root on one line", [](QXDocument&) {}, 0, kDeclaration},
        {"content only", [](QXDocument& doc) { Add(doc, &doc, "R", "a b"); }, 1,
         kDeclaration + "\r\n<R>a b</R>"},
        {"empty content is content", [](QXDocument& doc) { Add(doc, &doc, "R", ""); }, 1,
         kDeclaration + "\r\n<R></R>"},
        {"content and children",
         [](QXDocument& doc) {
             QXElement* r = Add(doc, &doc, "R", "text");
             Add(doc, Add(doc, r, "A", "1"), "B");
             Add(doc, r, "C");
         },
         1, kDeclaration + "\r\n<R>text\r\n\t<A>1\r\n\t\t<B/>\r\n\t</A>\r\n\t<C/>\r\n</R>"},
        {"attributes in map order, duplicates kept, value-less as (null)",
         [](QXDocument& doc) {
             QXElement* r = Add(doc, &doc, "R");
             r->setAttribute("a", "1");
             r->setAttribute(doc.createAttribute("bare"));
             r->setAttribute("a", "it's & <raw>");
             Add(doc, r, "C")->setAttribute("k", "");
         },
         1, kDeclaration + "\r\n<R a='1' bare='(null)' a='it's & <raw>'>\r\n\t<C k=''/>\r\n</R>"},
        {"pieces longer than the formatting buffer",
         [&](QXDocument& doc) {
             QXElement* r = Add(doc, &doc, long_name.c_str(), long_text.c_str());
             r->setAttribute("v", long_value.c_str());
         },
         1,
         kDeclaration + "\r\n<" + long_name + " v='" + long_value + "'>" + long_text + "</" + long_name +
             ">"},
        {"UTF-8 bytes as they stand", [](QXDocument& doc) { Add(doc, &doc, "R", "\xed\x95\x9c \xc3\xa9"); },
         0, kDeclaration + "<R>\xed\x95\x9c \xc3\xa9</R>"},
    };
    for (const GoldenCase& c : cases) {
        QXDocument doc;
        c.build(doc);
        EXPECT_EQ(SaveAndRead(doc, c.formatted), c.expected) << c.what;
        if (const std::optional<std::string> streamed = SaveStreamedAndRead(doc, c.formatted)) {
            EXPECT_EQ(*streamed, c.expected) << c.what << " (streamed)";
        }
        EXPECT_EQ(SaveChildByChildAndRead(doc, c.formatted), c.expected) << c.what << " (child by child)";
    }
}

TEST_F(DocumentWriterTest, SaverEndedBeforeFinishLeavesTheOldDocumentAndNoTemporary) {
    const std::string path = folder_.File("out.xml");
    const std::string old_bytes = kDeclaration + "\r\n<Old/>";
    qxxml_test::WriteBytes(path, old_bytes);
    QXDocument doc;
    Add(doc, &doc, "R");
    std::unique_ptr<QXElement> child(doc.createElement("C"));
    {
        QXDocumentSaver saver;
        ASSERT_EQ(saver.Begin(&doc, path.c_str(), 1), 0);
        EXPECT_EQ(saver.Append(child.get()), 0);
    }
    EXPECT_EQ(qxxml_test::ReadBytes(path), old_bytes);
    EXPECT_TRUE(Others("out.xml").empty());

    QXDocumentSaver unbegun;
    EXPECT_EQ(unbegun.Append(child.get()), -1);
    EXPECT_EQ(unbegun.Finish(), -1);
    QXDocument rootless;
    QXDocumentSaver saver;
    ASSERT_EQ(saver.Begin(&rootless, path.c_str(), 1), 0);
    EXPECT_EQ(saver.Append(child.get()), -1);
    EXPECT_EQ(saver.Finish(), -1);
    EXPECT_EQ(qxxml_test::ReadBytes(path), old_bytes);
    EXPECT_EQ(saver.Begin(nullptr, path.c_str(), 1), -1);
    EXPECT_EQ(saver.Begin(&doc, folder_.File("no such folder/out.xml").c_str(), 1), -1);
    EXPECT_TRUE(Others("out.xml").empty());
}

TEST_F(DocumentWriterTest, ResavingReplacesTheWholeFileAndLeavesNoTemporary) {
    QXDocument doc;
    SevenLines(doc);
    SaveAndRead(doc, 1);
    QXDocument small;
    Add(small, &small, "S");
    // The earlier file was longer, so writing over it without cutting it off would leave old bytes
    // after <S/>.
    EXPECT_EQ(SaveAndRead(small, 1), kDeclaration + "\r\n<S/>");
    EXPECT_TRUE(Others("out.xml").empty());
}

TEST_F(DocumentWriterTest, ResavingKeepsTheFilesPermissions) {
    const std::string path = folder_.File("out.xml");
    qxxml_test::WriteBytes(path, "old");
    // Set explicitly, because the mode of a newly created file depends on the umask.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    QXDocument doc;
    Add(doc, &doc, "R");
    ASSERT_EQ(doc.save(path.c_str(), 1), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permission bits to compare.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(DocumentWriterTest, ModesDoNotDependOnTheUmask) {
    const struct {
        const char* name;
        mode_t umask;
        int existing;  // the target's mode before the save, -1: no target
        mode_t saved;
    } cases[] = {
        {"new under 000", 0, -1, 0644},
        {"new under 077", 077, -1, 0644},
        {"world-writable target under 000", 0, 0666, 0644},
        {"private target under 000", 0, 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File("modes.xml");
        std::filesystem::remove(path);
        if (c.existing >= 0) {
            qxxml_test::WriteBytes(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        QXDocument doc;
        Add(doc, &doc, "M");
        const mode_t previous = ::umask(c.umask);
        const int saved = doc.save(path.c_str(), 1);
        ::umask(previous);
        ASSERT_EQ(saved, 0);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.saved);
    }
}

TEST_F(DocumentWriterTest, SaveFailuresReturnMinusOneAndWriteNothing) {
    QXDocument doc;
    SevenLines(doc);
    const std::string missing = folder_.File("no such folder/out.xml");
    EXPECT_EQ(doc.save(missing.c_str(), 1), -1);
    EXPECT_EQ(doc.save(nullptr, 1), -1);
    EXPECT_EQ(doc.save("", 1), -1);
    const std::string folder_as_target = folder_.File("sub");
    std::filesystem::create_directory(folder_as_target);
    // The target is an existing folder, which a save must neither replace nor remove.
    EXPECT_EQ(doc.save(folder_as_target.c_str(), 1), -1);
    EXPECT_TRUE(std::filesystem::is_directory(folder_as_target));
    EXPECT_EQ(Others("sub"), std::vector<std::string>{});
}

// A write error (here: the file size limit) fails the save and leaves the previous document intact.
TEST_F(DocumentWriterTest, WriteErrorKeepsTheOldDocument) {
    const std::string path = folder_.File("out.xml");
    const std::string old_bytes = kDeclaration + "\r\n<Old/>";
    qxxml_test::WriteBytes(path, old_bytes);

    QXDocument doc;
    QXElement* root = Add(doc, &doc, "R");
    const std::string big(256 * 1024, 'b');
    // Eight items of 256 KiB make 2 MiB, 32 times the limit set below, so the write cannot
    // complete.
    for (int i = 0; i < 8; ++i) {
        Add(doc, root, "Item", big.c_str());
    }

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {
    }, previous{};
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Once it is
    // ignored, the write fails with an error that save can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit limit = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked after the limit and the signal action are restored, because
    // the limit would also hit files written by the test program itself.
    const int result = doc.save(path.c_str(), 1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(qxxml_test::ReadBytes(path), old_bytes);
    EXPECT_TRUE(Others("out.xml").empty());
}

}  // namespace

// Streamed elements and handed-over ones mix; Finish closes what is still open; closing with nothing open
// fails the save and leaves the old document.
TEST_F(DocumentWriterTest, StreamedElementsMixWithAppendedOnes) {
    const std::string path = folder_.File("out.xml");
    QXDocument doc;
    Add(doc, &doc, "R");
    std::unique_ptr<QXElement> leaf(doc.createElement("H"));
    leaf->setContent("7");
    {
        QXDocumentSaver saver;
        ASSERT_EQ(saver.Begin(&doc, path.c_str(), 1), 0);
        EXPECT_EQ(saver.OpenElement("A"), 0);
        EXPECT_EQ(saver.Append(leaf.get()), 0);
        EXPECT_EQ(saver.OpenElement("B"), 0);
        EXPECT_EQ(saver.Finish(), 0);
    }
    EXPECT_EQ(qxxml_test::ReadBytes(path),
              kDeclaration + "\r\n<R>\r\n\t<A>\r\n\t\t<H>7</H>\r\n\t\t<B/>\r\n\t</A>\r\n</R>");

    QXDocumentSaver saver;
    ASSERT_EQ(saver.Begin(&doc, path.c_str(), 1), 0);
    EXPECT_EQ(saver.AppendLeaf("C", "x"), 0);
    EXPECT_EQ(saver.CloseElement(), -1);
    EXPECT_EQ(saver.AppendLeaf("D", "y"), -1);
    EXPECT_EQ(saver.Finish(), -1);
    EXPECT_EQ(qxxml_test::ReadBytes(path),
              kDeclaration + "\r\n<R>\r\n\t<A>\r\n\t\t<H>7</H>\r\n\t\t<B/>\r\n\t</A>\r\n</R>");
    EXPECT_TRUE(Others("out.xml").empty());
    QXDocumentSaver unbegun;
    EXPECT_EQ(unbegun.OpenElement("A"), -1);
    EXPECT_EQ(unbegun.CloseElement(), -1);
}
