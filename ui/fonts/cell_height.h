#pragma once

#include <QFont>

// The font heights the windows name are cell heights: a whole text line, ascent and descent, fits in
// them, so a label as high as its font never cuts a letter. Gives the font the largest pixel size of its
// face (and weight) whose line fits `cell_height` pixels; a height below 1 leaves the font as it is.
// Lines are never smaller than kSmallestCellHeight: the dialogs' own face has no smaller size, and a
// window that keeps a control's default height 8 still shows a text one can read.
constexpr int kSmallestCellHeight = 13;
void SetCellHeight(QFont& font, int cell_height);
