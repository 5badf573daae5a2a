#pragma once

#include <QFont>

// The font heights the windows name are cell heights: a whole text line, ascent and descent, fits in
// them, so a label as high as its font never cuts a letter. Gives the font the largest pixel size of its
// face (and weight) whose line fits `cell_height` pixels; a height below 1 leaves the font as it is.
void SetCellHeight(QFont& font, int cell_height);
