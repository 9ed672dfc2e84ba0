/*
 * Hands the command line to runMonitor and returns its exit code.
 */
#include "monitor/app/monitorapp.h"

int main(int argc, char **argv)
{
    return arvena::monitor::runMonitor(argc, argv);
}
