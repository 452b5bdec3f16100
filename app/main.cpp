// Погода в Вельмирске: the program's entry. It takes no arguments and reads no
// settings; Qt is handed argc/argv only because it requires them.
#include "app/Program.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv);
}
