// makechart: a chart file for skyplot around a star or a position.
#include <iostream>

#include "makechart/run.h"

int main(int argc, char** argv) {
    return makechart::runMakechart(argc, argv, std::cin, std::cout, std::cerr);
}
