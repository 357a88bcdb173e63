#include <iostream>
#include <string>
#include <vector>

#include "Program.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> words(argv + 1, argv + argc);
    return kelbo2cli::RunProgram(words, std::cout, std::cerr);
}
