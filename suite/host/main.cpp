/*
 * Hands the command line to QuendaRun and returns its exit code.
 */
#include "suite/host/QuendaStart.h"

int main(int argc, char** argv) { return QuendaRun(argc, argv); }
