// TAVHelp: the help viewer. It takes no command line of its own.
#include <QApplication>

#include "helpviewer/tav_help_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CTAVHelpApp app;
    return app.InitInstance();
}
