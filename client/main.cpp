// TavClientApp: the client window. "INSTALLATIONCOMPLETE" among its arguments opens it on the history.
#include "client/app/client_app.h"

int main(int argc, char** argv) {
    CTavClientAppApp app;
    return app.Run(argc, argv);
}
