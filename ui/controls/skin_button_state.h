#pragma once
// The behaviour of a skinned button without its widget: held and hover, the pushed look that follows
// the pointer while held, the check state of check boxes and radio buttons, and which image shows.

#include <array>
#include <optional>

enum class SkinButtonKind { Push = 0, CheckBox = 2, Radio = 4 };

// The image slots of a skinned button.
enum class SkinFace { Normal, Pressed, Hover, Disabled, Focus };

class SkinButtonState {
public:
    explicit SkinButtonState(SkinButtonKind kind) : kind_(kind) {}

    SkinButtonKind kind() const { return kind_; }
    bool checked() const { return checked_; }
    bool hover() const { return hover_; }
    bool held() const { return held_; }
    // Looks pushed in: held with the pointer over it, or Space held down.
    bool pushed() const { return pushed_; }

    // Left button down on the button (a double click counts as another press): hover ends, held begins.
    void MouseDown();
    // The pointer moved; `over` is whether it is over the button. While held the pushed look follows it;
    // otherwise the first move turns hover on.
    void MouseMove(bool over);
    // Left button up. A check box released over itself toggles, a radio button checks itself. Returns
    // whether this is a click (held and released over the button).
    bool MouseUp(bool over);
    void MouseLeave() { hover_ = false; }
    // Losing the focus ends a hold: a later release is no click.
    void FocusLost();
    // Space down toggles a check box, checks a radio button and pushes the button in; Space up is the click.
    void SpaceDown();
    bool SpaceUp();

    // Checks or unchecks; a push button never becomes checked. Returns true when a radio button is now
    // checked, so the others of its group must be cleared.
    bool SetCheck(bool checked);
    // Another radio button of the group was checked: this one clears.
    void ClearFromGroup() { checked_ = false; }

private:
    SkinButtonKind kind_;
    bool checked_ = false;
    bool hover_ = false;
    bool held_ = false;
    bool pushed_ = false;
    bool space_down_ = false;
};

// What to draw: an image slot (none: fill with the button-face colour), whether the caption moves one
// pixel right and down, and whether it is drawn in the disabled way.
struct SkinLook {
    std::optional<SkinFace> face;
    bool caption_offset = false;
    bool caption_disabled = false;
};

// `available[slot]` says whether that image was loaded.
SkinLook ChooseSkinLook(const SkinButtonState& state, bool enabled, bool has_focus,
                        const std::array<bool, 5>& available);
