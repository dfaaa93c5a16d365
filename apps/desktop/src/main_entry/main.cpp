/*
 * Passes the arguments to start-up and returns its exit code.
 */
#include "apps/desktop/src/startup/startup.h"

int main(int argc, char** argv) { return orvix_desktop::startup::run_startup(argc, argv); }
