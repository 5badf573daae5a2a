#include "client/pages/page_behaviour_key_filter.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <vector>

#include "tests/ui/offscreen_app.h"

namespace {

struct KeyCase {
    const char* label;
    int key;
    KeyFilterAction action;
};

TEST(PageKeyFilterTest, EscapeAndBothEnterKeysAreSwallowedAndF1StartsTheHelp) {
    const KeyCase cases[] = {
        {"Escape", Qt::Key_Escape, KeyFilterAction::kSwallow},
        {"Enter", Qt::Key_Return, KeyFilterAction::kSwallow},
        {"keypad Enter", Qt::Key_Enter, KeyFilterAction::kSwallow},
        {"F1", Qt::Key_F1, KeyFilterAction::kStartHelpAndPass},
        {"Space", Qt::Key_Space, KeyFilterAction::kPass},
        {"F2", Qt::Key_F2, KeyFilterAction::kPass},
        {"Tab", Qt::Key_Tab, KeyFilterAction::kPass},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ClassifyPageKey(c.key), c.action);
    }
}

// A dialog whose Enter would press its default button and whose Escape would close it.
struct FilteredDialog {
    FilteredDialog() {
        dialog.resize(200, 100);
        button = new QPushButton("OK", &dialog);
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        edit = new QLineEdit(&dialog);
        edit->move(0, 50);
        InstallPageKeyFilter(&dialog, [this] { ++help_starts; });
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    QApplication& app = OffscreenApp();
    QDialog dialog;
    QPushButton* button;
    QLineEdit* edit;
    int help_starts = 0;
};

TEST(PageKeyFilterTest, EscapeAndEnterNeitherCloseTheWindowNorPressItsButton) {
    FilteredDialog page;
    QSignalSpy clicks(page.button, &QPushButton::clicked);
    for (QWidget* target : {static_cast<QWidget*>(&page.dialog), static_cast<QWidget*>(page.button),
                            static_cast<QWidget*>(page.edit)}) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
        }
    }
    EXPECT_TRUE(page.dialog.isVisible());
    EXPECT_EQ(page.dialog.result(), 0);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(page.help_starts, 0);
}

TEST(PageKeyFilterTest, F1StartsTheHelpAndOtherKeysArriveAsUsual) {
    FilteredDialog page;
    page.edit->setFocus();
    QTest::keyClick(page.edit, Qt::Key_F1);
    EXPECT_EQ(page.help_starts, 1);
    QTest::keyClicks(page.edit, "ab");
    EXPECT_EQ(page.edit->text(), "ab");
    QTest::keyClick(&page.dialog, Qt::Key_F1);
    EXPECT_EQ(page.help_starts, 2);
    // Keys of another window are not filtered.
    QLineEdit other;
    other.show();
    QTest::keyClick(&other, Qt::Key_F1);
    EXPECT_EQ(page.help_starts, 2);
}

TEST(PageKeyFilterTest, TheFilterGoesAwayWithItsWindow) {
    OffscreenApp();
    int help_starts = 0;
    auto* window = new QWidget;
    InstallPageKeyFilter(window, [&] { ++help_starts; });
    delete window;
    QLineEdit other;
    QTest::keyClick(&other, Qt::Key_F1);
    EXPECT_EQ(help_starts, 0);
}

TEST(HelpLauncherTest, TheViewerStartsByItsAbsolutePathWithoutArguments) {
    std::vector<platform::DetachedStart> starts;
    const HelpLauncher launcher = HelpViewerLauncher("/opt/product/bin/TAVHelp", [&](const auto& start) {
        starts.push_back(start);
        return 0;
    });
    launcher();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "/opt/product/bin/TAVHelp");
    EXPECT_TRUE(starts[0].arguments.empty());
    EXPECT_EQ(starts[0].working_folder, "/opt/product/bin");
}

TEST(HelpLauncherTest, AViewerThatCannotStartLeavesNoTrace) {
    int calls = 0;
    HelpViewerLauncher("/nowhere/TAVHelp", [&](const auto&) {
        ++calls;
        return ENOENT;
    })();
    EXPECT_EQ(calls, 1);
    // A relative path is never started (no search of any folder).
    HelpViewerLauncher("TAVHelp", [&](const auto&) {
        ++calls;
        return 0;
    })();
    EXPECT_EQ(calls, 1);
}

TEST(HelpLauncherTest, TheInstalledViewerLiesBesideTheRunningProgram) {
    const std::filesystem::path viewer = InstalledHelpViewer();
    EXPECT_TRUE(viewer.is_absolute());
    EXPECT_EQ(viewer.filename(), "TAVHelp");
    EXPECT_EQ(viewer.parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
