#pragma once

// A close handler that ignores the close (the progress dialogs while their worker runs).
inline void DoNothing() {}
