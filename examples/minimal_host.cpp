/*
 * Prints the KoDb version string, making no setup call beforehand.
 */
#include <kodb/engine/version.h>

#include <cstdio>

int main()
{
    std::printf("KoDb %s\n", kodb::libraryVersion());
}
