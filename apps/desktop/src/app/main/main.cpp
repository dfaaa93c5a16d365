#include "apps/desktop/src/app/startup.h"

int main(int argc, char** argv) { return orvix_desktop::startup::run_startup(argc, argv); }
