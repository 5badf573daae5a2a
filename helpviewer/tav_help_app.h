#pragma once
// The help viewer program: one viewer at a time, the help window until the user closes it.

class CTAVHelpApp {
public:
    // Needs a QApplication. Runs the viewer and gives the process's exit status: 0 when the window was
    // closed or another viewer already runs (this one ends at once, showing nothing), 1 when the
    // viewer's lock cannot be had (one line on stderr).
    int InitInstance();
};
