/*
 * Drives the licence dialog and the licence page with simulated clicks and keys, and checks which
 * actions count as consent. Choosing a radio or its label only enables the accept button; pressing
 * that button is what stores the acceptance and closes the dialog. Each test starts on a fresh
 * machine from DialogTest, so no acceptance is stored at the beginning. The results are read back
 * through the settings functions as well as from the dialog.
 */
#include "client/dialogs/eula_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "client/dialogs/licence_choice.h"
#include "client/dialogs/show_eula_page.h"
#include "engine/settings/product_settings.h"
#include "tests/client/dialogs/dialog_test_helpers.h"

namespace {

using client::CEulaDlg;
using client::CShowEulaDlg;
using dialog_test::DialogTest;

// Goes through Qt's event delivery, so a disabled widget ignores the click as it would a real one.
void Click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
}

using EulaTest = DialogTest;

TEST_F(EulaTest, ItOpensDeclinedAndTheAcceptButtonFollowsTheRadiosAndLabels) {
    CEulaDlg dialog(texts());
    // open() returns at once, so the test can go on to click; exec() would block here.
    dialog.open();
    EXPECT_EQ(dialog.size(), QSize(700, 510));
    EXPECT_FALSE(dialog.acceptButton().isEnabled());
    EXPECT_TRUE(dialog.declineRadio().GetCheck());
    EXPECT_FALSE(dialog.acceptRadio().GetCheck());
    EXPECT_EQ(dialog.acceptRadio().geometry(), QRect(40, 456, 12, 12));
    EXPECT_EQ(dialog.acceptButton().geometry(), QRect(492, 463, 90, 25));
    struct Step {
        const char* label;
        // The lambdas below spell out `-> QWidget*` because a lambda converts to a function
        // pointer only if the return type matches exactly.
        QWidget* (*control)(CEulaDlg&);
        bool accept;
    };
    // The steps run on one dialog, so each starts from the state the previous one left. The fifth
    // clicks the decline radio while it is already chosen: it must stay checked and not toggle
    // off. The sixth shows that accepting still works after that.
    const Step steps[] = {
        {"accept label", [](CEulaDlg& d) -> QWidget* { return &d.acceptLabel(); }, true},
        {"decline label", [](CEulaDlg& d) -> QWidget* { return &d.declineLabel(); }, false},
        {"accept radio", [](CEulaDlg& d) -> QWidget* { return &d.acceptRadio(); }, true},
        {"decline radio", [](CEulaDlg& d) -> QWidget* { return &d.declineRadio(); }, false},
        {"decline radio again", [](CEulaDlg& d) -> QWidget* { return &d.declineRadio(); }, false},
        {"accept label again", [](CEulaDlg& d) -> QWidget* { return &d.acceptLabel(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        Click(*step.control(dialog));
        EXPECT_EQ(dialog.acceptButton().isEnabled(), step.accept);
        EXPECT_EQ(dialog.acceptRadio().GetCheck(), step.accept);
        EXPECT_EQ(dialog.declineRadio().GetCheck(), !step.accept);
    }
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(EulaTest, EscapeAndEnterDoNothingWhereverTheFocusIs) {
    CEulaDlg dialog(texts());
    dialog.open();
    // Accepting is chosen first so that the accept button is enabled; otherwise Enter on it would
    // do nothing anyway and the check would prove little.
    Click(dialog.acceptLabel());
    // The casts give the list a single element type. Three targets and three keys make nine
    // presses, with Return being the main key and Enter the one on the keypad.
    for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&dialog.termsBox()),
                            static_cast<QWidget*>(&dialog.acceptButton())}) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
            EXPECT_TRUE(dialog.isVisible()) << target->metaObject()->className() << " " << key;
        }
    }
    // The result is still what open() set, so no key finished the dialog.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(ReadEulaAccepted(), 0);
}

TEST_F(EulaTest, AcceptingStoresTheValueSoASecondStartWouldNotAsk) {
    // Without this precondition the last check of the test could pass without the click having
    // stored anything.
    ASSERT_TRUE(client::TermsAcceptanceNeeded());
    CEulaDlg dialog(texts());
    dialog.open();
    Click(dialog.acceptButton());  // disabled: nothing
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ReadEulaAccepted(), 0);
    Click(dialog.acceptRadio());
    Click(dialog.acceptButton());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), client::kIdOk);
    // Starts at 0, so the 1 expected below can only come from the stored value.
    uint32_t stored = 0;
    ASSERT_EQ(ReadProductDword(kUserRegistrationValue, stored), 1);
    EXPECT_EQ(stored, 1u);
    EXPECT_FALSE(client::TermsAcceptanceNeeded());
}

TEST_F(EulaTest, DecliningAndTheCloseBoxCancelAndStoreNothing) {
    struct Case {
        const char* label;
        void (*act)(CEulaDlg&);
    };
    // The third case separates choosing from confirming: the accept radio is set, but closing must
    // still cancel.
    const Case cases[] = {
        {"decline button", [](CEulaDlg& d) { Click(d.declineButton()); }},
        {"close box", [](CEulaDlg& d) { d.close(); }},
        {"close box after accept radio",
         [](CEulaDlg& d) {
             Click(d.acceptRadio());
             d.close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The dialog is new for each case but the machine is shared, so an acceptance stored by
        // one case would make the later ones fail too.
        CEulaDlg dialog(texts());
        dialog.open();
        c.act(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), client::kIdCancel);
        EXPECT_TRUE(client::TermsAcceptanceNeeded());
    }
}

TEST_F(EulaTest, TheDialogAndThePageShowTheTermsWithTheirLineBreaks) {
    // The text box gives its lines back separated by "\n" alone, so "a\r\nb" has to become "a\nb"
    // before the comparison.
    const QString expected =
        QString::fromStdU16String(client::ExpandLineBreaks(texts().LookupUiText(u"STR_UPDATE_MSG40")))
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // These two checks keep the comparison meaningful: the text must really contain a blank line,
    // and no backslash followed by n may be left over.
    ASSERT_TRUE(expected.contains(QStringLiteral("\n\n")));
    ASSERT_FALSE(expected.contains(QStringLiteral("\\n")));
    CEulaDlg dialog(texts());
    EXPECT_EQ(dialog.termsBox().toPlainText(), expected);
    EXPECT_TRUE(dialog.termsBox().isReadOnly());
    EXPECT_EQ(dialog.termsBox().geometry(), QRect(20, 195, 660, 245));
    CShowEulaDlg page(texts(), [] {});
    EXPECT_EQ(page.termsBox().toPlainText(), expected);
    EXPECT_TRUE(page.termsBox().isReadOnly());
    EXPECT_EQ(page.termsBox().geometry(), QRect(18, 89, 499, 309));
    EXPECT_EQ(page.heading().text(), Text(u"STR_UPDATE_MSG32"));
    EXPECT_EQ(page.heading().style().height(), 26);
}

TEST_F(EulaTest, ThePageSwallowsEscapeAndEnterAndStartsHelpOnF1) {
    // Declared before the page, so the page is destroyed first and detaches itself. In the other
    // order the window would try to delete a child that lives on the stack.
    QWidget window;
    window.resize(700, 510);
    int help_starts = 0;
    CShowEulaDlg page(
        texts(), [&help_starts] { ++help_starts; }, &window);
    // The right and bottom edges come to 162 + 537 = 699 and 92 + 417 = 509, just inside the 700
    // by 510 window.
    page.setGeometry(162, 92, 537, 417);
    int keys_reaching_window = 0;
    struct KeyCounter : QObject {
        explicit KeyCounter(int& count) : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            // Qt also sends a ShortcutOverride event for a key, which is not counted.
            if (event->type() == QEvent::KeyPress) {
                ++count_;
            }
            // False lets the event continue, so counting does not change what the box receives.
            return false;
        }
        int& count_;
    } counter(keys_reaching_window);
    // The count is of key presses delivered to the terms box. The filter installed last runs
    // first, so a zero means the keys were stopped before they reached the box.
    page.termsBox().installEventFilter(&counter);
    window.show();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&page.termsBox(), key);
    }
    EXPECT_EQ(keys_reaching_window, 0);
    EXPECT_EQ(help_starts, 0);
    // Sent to the page itself, not to the terms box.
    QTest::keyClick(&page, Qt::Key_F1);
    EXPECT_EQ(help_starts, 1);
}

}  // namespace
