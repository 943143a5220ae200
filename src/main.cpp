// Entry point: everything happens in cli::Run.
#include <iostream>

#include "cli/run.h"

int main(int argc, char** argv) { return kel::cli::Run(argc, argv, std::cout); }
