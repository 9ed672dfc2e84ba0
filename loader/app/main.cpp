/*
 * Enters the program through runLoader, whose result becomes the exit code.
 */
#include "loader/app/loaderapp.h"

int main(int argc, char **argv)
{
    return arvena::loader::runLoader(argc, argv);
}
