/*
 * Hands the command line to runClient, whose result becomes the exit code.
 */
#include "shell/app/application.h"

int main(int argc, char **argv)
{
    return arvena::runClient(argc, argv);
}
