/*
 * Passes the arguments to tarnel_main, which returns only if the interpreter thread cannot start.
 */
#include "driver/driver.h"

int main(int argc, char** argv) { return tarnel::tarnel_main(argc, argv); }
