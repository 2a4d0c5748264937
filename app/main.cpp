// Meshalon's entry point: the one window, shown until it is closed.

#include "app/Entry.h"

int main(int argc, char* argv[]) {
    return runMeshalon(argc, argv);
}
