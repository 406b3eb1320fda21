/*
 * Starts the installer by handing the whole command line to SetupEntry.
 */
#include "installer/SetupEntry.h"

int main(int argc, char **argv)
{
    return SetupEntry(argc, argv, true);
}
