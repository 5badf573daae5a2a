#pragma once
// The white control colours of the pages and dialogs: every control and the window background drawn on
// white, from one brush the whole program shares.

#include <QBrush>
#include <QWidget>

// The shared white brush, made on first use and kept to the end of the program.
const QBrush& WhiteControlBrush();

// Gives `window` (and through the palette every child that has no palette of its own) a white
// background, base and button colour and lets it fill its background.
void ApplyWhiteControlColours(QWidget* window);
