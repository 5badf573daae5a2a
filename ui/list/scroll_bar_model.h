#pragma once

#include <chrono>

namespace ui {

enum class ScrollAxis { kVertical, kHorizontal };

// Back is up or left, forward is down or right.
enum class ScrollStep { kLineBack, kLineForward, kPageBack, kPageForward };

// The list whose scroll position a bar shows and changes.
class ScrollBarOwner {
public:
    virtual ~ScrollBarOwner() = default;
    virtual int ScrollLimit(ScrollAxis axis) const = 0;
    virtual int ScrollPosition(ScrollAxis axis) const = 0;
    virtual void Step(ScrollAxis axis, ScrollStep step) = 0;
    virtual void ScrollByPixels(int dx, int dy) = 0;
    // The height of one row, 0 when the list has none.
    virtual int RowHeight() const = 0;
};

// Repeating timers by id; starting a running timer restarts it. The owner of the timer calls
// SkinScrollBarModel::OnTimer with the id each time one fires.
class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;
    virtual void Start(int id, std::chrono::milliseconds interval) = 0;
    virtual void Stop(int id) = 0;
};

// The behaviour of a scroll bar drawn from skin images: two 17-pixel arrows at the ends, a track
// between them and a 17-pixel thumb whose place follows the owner's scroll position. Coordinates are
// the bar's own: `along` runs down (vertical) or right (horizontal) from the first arrow, `across` is
// the other axis.
//
// Holding an arrow steps nothing for 250 ms and then one line every 50 ms; releasing over the arrow
// held steps once more. A release on the track pages once towards the pointer. Dragging the thumb
// scrolls the owner; a release that ends a thumb press never pages.
class SkinScrollBarModel {
public:
    static constexpr int kArrowSize = 17;
    static constexpr int kThumbSize = 17;
    static constexpr int kThumbStart = 16;
    static constexpr int kHoldTimer = 2;
    static constexpr int kRepeatTimer = 1;
    static constexpr std::chrono::milliseconds kHoldDelay{250};
    static constexpr std::chrono::milliseconds kRepeatInterval{50};

    SkinScrollBarModel(ScrollAxis axis, ScrollBarOwner& owner, RepeatTimer& timer);

    ScrollAxis Axis() const { return axis_; }
    // The bar's extent along its axis, in pixels.
    void SetLength(int length) { length_ = length; }
    int Length() const { return length_; }

    // Places the thumb from the owner's scroll limit and position.
    void UpdateThumb();
    int Thumb() const { return thumb_; }
    // The thumb is drawn only while the owner can scroll.
    bool ThumbVisible() const;

    void Press(int along, int across);
    void Move(int along, int across);
    void Release(int along, int across);
    void OnTimer(int id);

    bool BackArrowHeld() const { return back_held_; }
    bool ForwardArrowHeld() const { return forward_held_; }
    bool ThumbPressed() const { return thumb_pressed_; }
    bool Dragging() const { return dragging_; }

private:
    bool OnBackArrow(int along, int across) const;
    bool OnForwardArrow(int along, int across) const;
    bool OnThumb(int along, int across) const;
    bool WithinAcross(int across) const;
    int ClampThumb(int thumb) const;
    void StepAndUpdate(ScrollStep step);

    ScrollAxis axis_;
    ScrollBarOwner& owner_;
    RepeatTimer& timer_;
    int length_ = 0;
    bool back_held_ = false;
    bool forward_held_ = false;
    bool dragging_ = false;
    bool thumb_pressed_ = false;
    int thumb_ = kThumbStart;
};

}  // namespace ui
