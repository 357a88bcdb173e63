#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#endif

#include "platform/ProgramArguments.h"
#include "tools/kelbo2/Program.h"

namespace {

// The output is UTF-8 with the line ends the program writes, byte for byte
// what it writes on Linux: no conversion of "\n" to "\r\n", which would
// also turn the CSV's "\r\n" into "\r\r\n".  A console is told that the
// bytes are UTF-8.
void WriteBytesUnchanged() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    WriteBytesUnchanged();
    std::ios::sync_with_stdio(false);
    return kelbo2cli::RunProgram(platform::ProgramArguments(argc, argv), std::cout, std::cerr);
}
