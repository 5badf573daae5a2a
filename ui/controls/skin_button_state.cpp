/*
 * Keeps the flags behind a skinned button and picks its image from them. Mouse, focus and Space
 * events change the flags; MouseUp and SpaceUp report whether the event completed a click.
 * ChooseSkinLook then reads the flags with the enabled and focus state and the set of loaded
 * images.
 */
#include "ui/controls/skin_button_state.h"

void SkinButtonState::MouseDown() {
    hover_ = false;
    held_ = true;
    pushed_ = true;
}

void SkinButtonState::MouseMove(bool over) {
    // A hold leaves hover_ off, so after MouseDown hover returns with the first move after the
    // release.
    if (held_) {
        pushed_ = over;
    } else if (!hover_) {
        hover_ = true;
    }
}

bool SkinButtonState::MouseUp(bool over) {
    // Taken before held_ is cleared; a release without a press, or after FocusLost, is no click
    // and changes no check.
    const bool click = held_ && over;
    if (click && kind_ == SkinButtonKind::CheckBox) {
        SetCheck(!checked_);
    } else if (click && kind_ == SkinButtonKind::Radio) {
        SetCheck(true);
    }
    held_ = false;
    pushed_ = false;
    return click;
}

void SkinButtonState::FocusLost() {
    held_ = false;
    pushed_ = false;
    space_down_ = false;
}

void SkinButtonState::SpaceDown() {
    // Key repeat sends further downs while Space is held; without this a check box would keep
    // toggling.
    if (space_down_) {
        return;
    }
    space_down_ = true;
    pushed_ = true;
    if (kind_ == SkinButtonKind::CheckBox) {
        SetCheck(!checked_);
    } else if (kind_ == SkinButtonKind::Radio) {
        SetCheck(true);
    }
}

bool SkinButtonState::SpaceUp() {
    const bool click = space_down_;
    space_down_ = false;
    // A mouse hold still going on keeps the pushed look.
    pushed_ = held_;
    return click;
}

bool SkinButtonState::SetCheck(bool checked) {
    checked_ = checked && kind_ != SkinButtonKind::Push;
    return checked_ && kind_ == SkinButtonKind::Radio;
}

SkinLook ChooseSkinLook(const SkinButtonState& state, bool enabled, bool has_focus,
                        const std::array<bool, 5>& available) {
    auto slot = [&](SkinFace face) -> std::optional<SkinFace> {
        return available[static_cast<int>(face)] ? std::optional(face) : std::nullopt;
    };
    SkinLook look;
    if (!enabled) {
        look.face = slot(SkinFace::Disabled);
        look.caption_disabled = true;
        return look;
    }
    // Pushed or checked wins over hover and focus. A missing Pressed image leaves the face empty
    // instead of falling back to Normal.
    if (state.pushed() || state.checked()) {
        look.face = slot(SkinFace::Pressed);
        look.caption_offset = true;
        return look;
    }
    // Without a Normal image, hover and focus images are not shown either.
    if (!available[static_cast<int>(SkinFace::Normal)]) {
        return look;
    }
    if (state.hover() && slot(SkinFace::Hover)) {
        look.face = SkinFace::Hover;
    } else if (has_focus && slot(SkinFace::Focus)) {
        look.face = SkinFace::Focus;
    } else {
        look.face = SkinFace::Normal;
    }
    return look;
}
