// Changes into its own folder as the program does at start-up and prints the
// result and the working directory it ended in, for tests that place this
// executable at paths of chosen lengths.
#include <unistd.h>

#include <cstdio>

#include "platform/exe_dir.h"

int main()
{
    const int result = chdirToExeDir();
    char cwd[8192];
    if (!getcwd(cwd, sizeof cwd)) return 2;
    std::printf("%d\n%s\n", result, cwd);
    return 0;
}
