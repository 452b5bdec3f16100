// Погода в Вельмирске: the program's entry. It takes no arguments and reads no
// settings; whatever it is given is ignored (RunProgram hands Qt argv[0]).
#include "app/Program.h"

int main(int, char** argv)
{
    return RunProgram(argv);
}
