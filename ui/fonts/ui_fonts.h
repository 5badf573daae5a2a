#pragma once

#include <QString>
#include <QStringList>

// The faces the installed fonts give for a UI font face name of the language files.
QStringList InstalledFacesFor(const QString& ui_face);

// Lets Qt draw the UI font faces with installed faces: the Latin face and the dialogs' own faces ("MS Sans
// Serif", "MS Shell Dlg") with DejaVu Sans, the Korean face with NanumGothic. Call once before the first
// window is made; calling again changes nothing.
void InstallUiFontSubstitutions();
