#pragma once
// The client program's application object: the UI text table, test mode and the language file, the
// start-up checks, and the main window run modally. The program ends when the window has ended.

#include <string>
#include <vector>

#include "engine/common/test_mode.h"
#include "ui/text/message_contents.h"

class CTavClientAppApp {
public:
    CTavClientAppApp();

    // The whole program. Administrator rights and the single-instance lock are settled before the
    // toolkit starts, so a second client ends without touching the display. "--screenshot PATH" (only on a
    // machine under a test root) saves a picture of the window once it shows and ends the program. The exit
    // status: 0, or 1 when the client could not run.
    int Run(int argc, char** argv);

    const MessageContents& Texts() const { return texts_; }

private:
    // The steps once the toolkit runs; `arguments` is the command line after the program name.
    int InitInstance(std::vector<std::string> arguments);

    MessageContents texts_;
    TestMode test_mode_;
};
