/*
 * Models a skinned scroll bar: it places the thumb from the owner's position and turns presses,
 * drags and timer ticks into scrolling of the owner. Press records what was hit, Move drags the
 * thumb, OnTimer repeats a held arrow, and Release does the single steps and page jumps before
 * clearing the press state. Hit tests depend on thumb_, so UpdateThumb must run after the
 * position, limit or length changes.
 */
#include "ui/list/scroll_bar_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace ui {
namespace {

// Pixels of the bar the placed thumb can use, and those the dragged thumb can use; the vertical bar
// drags over a shorter span than it places on.
constexpr int kPlacedSpanMargin = 48;
constexpr int kVerticalDragSpanMargin = 67;
// The horizontal bar takes a press up to this far across it.
constexpr int kHorizontalHitDepth = 20;
// A dragged thumb sits this far above or left of the pointer.
constexpr int kGripOffset = 9;

int TruncateToInt(double value) {
    // NaN would pass through std::clamp unchanged, and converting it or an out-of-range double to
    // int is undefined.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

SkinScrollBarModel::SkinScrollBarModel(ScrollAxis axis, ScrollBarOwner& owner, RepeatTimer& timer)
    : axis_(axis), owner_(owner), timer_(timer) {}

bool SkinScrollBarModel::ThumbVisible() const {
    return owner_.ScrollLimit(axis_) != 0;
}

int SkinScrollBarModel::ClampThumb(int thumb) const {
    const int end_margin = axis_ == ScrollAxis::kVertical ? 32 : 33;
    if (thumb > length_ - kArrowSize - kThumbSize) {
        thumb = length_ - end_margin;
    }
    // The lower bound comes last, so in a bar too short for both limits the thumb stays at
    // kThumbStart.
    return std::max(thumb, kThumbStart);
}

void SkinScrollBarModel::UpdateThumb() {
    const int limit = owner_.ScrollLimit(axis_);
    // Also keeps the division below from dividing by zero.
    if (limit <= 0) {
        thumb_ = ClampThumb(kThumbStart);
        return;
    }
    const int position = std::clamp(owner_.ScrollPosition(axis_), 0, limit);
    // With length 248 and limit 100 the scale is 2, so position 50 puts the thumb 100 pixels past
    // kThumbStart, before clamping.
    const double scale = static_cast<double>(length_ - kPlacedSpanMargin) / limit;
    thumb_ = ClampThumb(TruncateToInt(position * scale) + kThumbStart);
}

bool SkinScrollBarModel::WithinAcross(int across) const {
    const int depth = axis_ == ScrollAxis::kVertical ? kArrowSize : kHorizontalHitDepth;
    return across >= 0 && across < depth;
}

bool SkinScrollBarModel::OnBackArrow(int along, int across) const {
    return WithinAcross(across) && along >= 0 && along < kArrowSize;
}

bool SkinScrollBarModel::OnForwardArrow(int along, int across) const {
    return WithinAcross(across) && along >= length_ - kArrowSize && along < length_;
}

bool SkinScrollBarModel::OnThumb(int along, int across) const {
    return WithinAcross(across) && along >= thumb_ && along < thumb_ + kThumbSize;
}

void SkinScrollBarModel::StepAndUpdate(ScrollStep step) {
    owner_.Step(axis_, step);
    UpdateThumb();
}

void SkinScrollBarModel::Press(int along, int across) {
    // The thumb is tested first and so wins where it overlaps an arrow.
    if (OnThumb(along, across)) {
        thumb_pressed_ = true;
    } else if (OnForwardArrow(along, across)) {
        forward_held_ = true;
        // The press itself does not scroll; a step comes from Release or, after the hold delay,
        // from the repeat timer.
        timer_.Start(kHoldTimer, kHoldDelay);
    } else if (OnBackArrow(along, across)) {
        back_held_ = true;
        timer_.Start(kHoldTimer, kHoldDelay);
    }
}

void SkinScrollBarModel::OnTimer(int id) {
    if (id == kHoldTimer) {
        if (back_held_ || forward_held_) {
            // The timers repeat, so the hold timer is stopped at its first firing; otherwise it
            // would keep restarting the repeat timer.
            timer_.Stop(kHoldTimer);
            timer_.Start(kRepeatTimer, kRepeatInterval);
        }
    } else if (id == kRepeatTimer) {
        if (forward_held_) {
            StepAndUpdate(ScrollStep::kLineForward);
        } else if (back_held_) {
            StepAndUpdate(ScrollStep::kLineBack);
        }
    }
}

void SkinScrollBarModel::Move(int along, int /*across*/) {
    if (!thumb_pressed_) {
        return;
    }
    const bool vertical = axis_ == ScrollAxis::kVertical;
    if (!vertical) {
        dragging_ = true;
    }
    const int limit = owner_.ScrollLimit(axis_);
    const int span = length_ - (vertical ? kVerticalDragSpanMargin : kPlacedSpanMargin);
    if (limit <= 0 || span <= 0) {
        return;  // nothing to scroll, or no room to drag in
    }
    const int thumb = along - kGripOffset;
    // Pixels of thumb travel per scroll unit. A vertical bar of length 267 has a span of 200, so
    // with limit 100 the scale is 2 and a thumb 50 pixels past kThumbStart targets position 25.
    const double drag_scale = static_cast<double>(span) / limit;
    // The list stops at its ends, so a target beyond them scrolls no further than the end itself.
    const int target = std::clamp(TruncateToInt((thumb - kThumbStart) / drag_scale), 0, limit);
    const int position = std::clamp(owner_.ScrollPosition(axis_), 0, limit);
    if (vertical) {
        // Vertical positions count rows, so the distance is multiplied by the row height: from 20
        // to 25 at height 16 is 80 pixels. The 64-bit product cannot overflow before it is
        // clamped. Horizontal positions are already pixels.
        owner_.ScrollByPixels(
            0, ClampToInt(static_cast<std::int64_t>(owner_.RowHeight()) * (target - position)));
    } else {
        owner_.ScrollByPixels(target - position, 0);
    }
    // Follows the pointer rather than the owner's position; Release places it from the position
    // again.
    thumb_ = ClampThumb(thumb);
}

void SkinScrollBarModel::Release(int along, int across) {
    // Done first because the hit tests below use thumb_, which a drag may have left off its
    // computed place.
    UpdateThumb();
    timer_.Stop(kRepeatTimer);
    timer_.Stop(kHoldTimer);
    const bool vertical = axis_ == ScrollAxis::kVertical;
    const bool on_back = OnBackArrow(along, across);
    const bool on_forward = OnForwardArrow(along, across);
    bool stepped = false;
    // The vertical bar steps only if the press began on the same arrow; the horizontal bar steps
    // on any release over an arrow.
    if (on_back && (back_held_ || !vertical)) {
        StepAndUpdate(ScrollStep::kLineBack);
        stepped = true;
    } else if (on_forward && (forward_held_ || !vertical)) {
        StepAndUpdate(ScrollStep::kLineForward);
        stepped = true;
    }
    // A press that began on the thumb does not page, wherever it is released.
    if (!stepped && !thumb_pressed_ && !OnThumb(along, across) && !on_back && !on_forward) {
        if (along >= thumb_ + kThumbSize) {
            StepAndUpdate(ScrollStep::kPageForward);
        } else if (along < thumb_) {
            StepAndUpdate(ScrollStep::kPageBack);
        }
    }
    // Cleared last, since the decisions above read these flags.
    back_held_ = false;
    forward_held_ = false;
    dragging_ = false;
    thumb_pressed_ = false;
}

}  // namespace ui
