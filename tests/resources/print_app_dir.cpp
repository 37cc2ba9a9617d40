/*
 * Prints APP_DIR and DATA_FILE, one per line, after init_paths, for the paths test to compare.
 */
#include <iostream>

#include "resources/paths.h"

int main()
{
    tovalo::init_paths();
    std::cout << tovalo::APP_DIR.string() << '\n' << tovalo::DATA_FILE.string() << '\n';
    return 0;
}
