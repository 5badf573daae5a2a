#pragma once
// The bar both progress dialogs draw: a track, and over it a fill between a left and a right cap.

#include <QRect>

class QPainter;

namespace client {

// The track: bitmap 179 at (20, 84), 460 x 10.
inline constexpr QRect kBarTrack(20, 84, 460, 10);
// The widest fill of the download bar.
inline constexpr int kDownloadFillMax = 450;
// The install bar's moving block: its offset runs from 0 to kBlockPosMax, its fill is kBlockWidth wide.
inline constexpr int kBlockPosMax = 420;
inline constexpr int kBlockWidth = 30;

// The download bar's fill for `done` of `total` items: (450 div total) x done, the division first; no
// fill when `total` is 0 or less, and never wider than 450 (nor below 0).
int DownloadFillWidth(int done, int total);

// The install bar's block offset kept inside the track (0 to 420).
int ClampBlockPos(int pos);

// Draws the track (bitmap 179 at its place), the left cap (181, 2 x 5) at (left_cap_x, 86), the fill
// (180 stretched to fill_width x 5) right of it and the right cap (182) right of the fill.
void PaintProgressBar(QPainter& painter, int left_cap_x, int fill_width);

}  // namespace client
