#include "ui/controls/skin_button_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives a state through a script of events: D down, M move over, O move off, U up over, X up off,
// L leave, F focus lost, S space down, s space up. Returns the clicks, one "c" per click.
std::string RunScript(SkinButtonState& state, const std::string& script) {
    std::string clicks;
    for (const char event : script) {
        switch (event) {
            case 'D':
                state.MouseDown();
                break;
            case 'M':
                state.MouseMove(true);
                break;
            case 'O':
                state.MouseMove(false);
                break;
            case 'U':
                clicks += state.MouseUp(true) ? "c" : "";
                break;
            case 'X':
                clicks += state.MouseUp(false) ? "c" : "";
                break;
            case 'L':
                state.MouseLeave();
                break;
            case 'F':
                state.FocusLost();
                break;
            case 'S':
                state.SpaceDown();
                break;
            case 's':
                clicks += state.SpaceUp() ? "c" : "";
                break;
        }
    }
    return clicks;
}

struct ScriptCase {
    SkinButtonKind kind;
    const char* script;
    const char* clicks;
    bool checked;
    bool hover;
    bool held;
    bool pushed;
};

TEST(SkinButtonStateTest, MouseAndKeyScripts) {
    using K = SkinButtonKind;
    const ScriptCase cases[] = {
        // Hover comes with the first move, goes with the leave or a press.
        {K::Push, "M", "", false, true, false, false},
        {K::Push, "ML", "", false, false, false, false},
        {K::Push, "MD", "", false, false, true, true},
        // Press and release over: a click.
        {K::Push, "DU", "c", false, false, false, false},
        // Press, drag off: no longer pushed; back on: pushed again; release off: no click.
        {K::Push, "DO", "", false, false, true, false},
        {K::Push, "DOM", "", false, false, true, true},
        {K::Push, "DOMOX", "", false, false, false, false},
        {K::Push, "DOMU", "c", false, false, false, false},
        // A double click is a second press.
        {K::Push, "DUDU", "cc", false, false, false, false},
        // Losing the focus ends the hold.
        {K::Push, "DFU", "", false, false, false, false},
        // Check boxes toggle on a click over them, radio buttons check themselves.
        {K::CheckBox, "DU", "c", true, false, false, false},
        {K::CheckBox, "DUDU", "cc", false, false, false, false},
        {K::CheckBox, "DX", "", false, false, false, false},
        {K::Radio, "DUDU", "cc", true, false, false, false},
        {K::Radio, "DOX", "", false, false, false, false},
        // Space toggles on the way down and clicks on the way up; a push button never checks.
        {K::CheckBox, "S", "", true, false, false, true},
        {K::CheckBox, "Ss", "c", true, false, false, false},
        {K::CheckBox, "SsSs", "cc", false, false, false, false},
        {K::Radio, "SsSs", "cc", true, false, false, false},
        {K::Push, "Ss", "c", false, false, false, false},
        {K::Push, "SFs", "", false, false, false, false},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " script " << c.script);
        SkinButtonState state(c.kind);
        EXPECT_EQ(RunScript(state, c.script), c.clicks);
        EXPECT_EQ(state.checked(), c.checked);
        EXPECT_EQ(state.hover(), c.hover);
        EXPECT_EQ(state.held(), c.held);
        EXPECT_EQ(state.pushed(), c.pushed);
    }
}

TEST(SkinButtonStateTest, SetCheckNeverChecksAPushButtonAndTellsARadioToClearItsGroup) {
    SkinButtonState push(SkinButtonKind::Push);
    EXPECT_FALSE(push.SetCheck(true));
    EXPECT_FALSE(push.checked());

    SkinButtonState box(SkinButtonKind::CheckBox);
    EXPECT_FALSE(box.SetCheck(true));
    EXPECT_TRUE(box.checked());
    box.SetCheck(false);
    EXPECT_FALSE(box.checked());

    SkinButtonState radio(SkinButtonKind::Radio);
    EXPECT_TRUE(radio.SetCheck(true));
    EXPECT_TRUE(radio.checked());
    radio.ClearFromGroup();
    EXPECT_FALSE(radio.checked());
    EXPECT_FALSE(radio.SetCheck(false));
}

struct LookCase {
    const char* name;
    SkinButtonKind kind;
    const char* script;
    bool check;
    bool enabled;
    bool focus;
    std::array<bool, 5> available;  // normal, pressed, hover, disabled, focus
    std::optional<SkinFace> face;
    bool offset;
    bool disabled_caption;
};

TEST(SkinButtonStateTest, LookFollowsStateWithFallbacks) {
    using K = SkinButtonKind;
    using F = SkinFace;
    constexpr std::array<bool, 5> all{true, true, true, true, true};
    constexpr std::array<bool, 5> no_focus{true, true, true, true, false};
    constexpr std::array<bool, 5> none{};
    constexpr std::array<bool, 5> only_pressed{false, true, false, false, false};
    const LookCase cases[] = {
        {"normal", K::Push, "", false, true, false, all, F::Normal, false, false},
        {"hover", K::Push, "M", false, true, true, all, F::Hover, false, false},
        {"focus", K::Push, "", false, true, true, all, F::Focus, false, false},
        {"focus without its image", K::Push, "", false, true, true, no_focus, F::Normal, false, false},
        {"pressed", K::Push, "D", false, true, true, all, F::Pressed, true, false},
        {"dragged off", K::Push, "DO", false, true, true, all, F::Focus, false, false},
        {"push set checked", K::Push, "", true, true, false, all, F::Normal, false, false},
        {"radio checked", K::Radio, "", true, true, false, all, F::Pressed, true, false},
        {"disabled", K::Push, "", false, false, false, all, F::Disabled, false, true},
        {"disabled and checked", K::Radio, "", true, false, false, all, F::Disabled, false, true},
        {"no images", K::Push, "", false, true, false, none, std::nullopt, false, false},
        {"no normal image but hover", K::Push, "M", false, true, false, only_pressed, std::nullopt, false,
         false},
        {"pressed without normal", K::Push, "D", false, true, false, only_pressed, F::Pressed, true, false},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinButtonState state(c.kind);
        RunScript(state, c.script);
        state.SetCheck(c.check);
        const SkinLook look = ChooseSkinLook(state, c.enabled, c.focus, c.available);
        EXPECT_EQ(look.face, c.face);
        EXPECT_EQ(look.caption_offset, c.offset);
        EXPECT_EQ(look.caption_disabled, c.disabled_caption);
    }
}

}  // namespace
