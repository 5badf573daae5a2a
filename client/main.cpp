// TavClientApp: the client window. "INSTALLATIONCOMPLETE" among its arguments opens it on the history.
#include <QApplication>

#include "client/app/client_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CTavClientAppApp app;
    return app.InitInstance(std::vector<std::string>(argv + 1, argv + argc));
}
