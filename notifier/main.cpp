/*
 * Hands the command line to the notifier application and returns its exit status.
 */
#include "notifier/tav_notifier_app.h"

int main(int argc, char** argv) {
    CTAVNotifierApp app;
    return app.InitInstance(argc, argv);
}
