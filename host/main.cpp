// halcyrin-host: the small container that runs the control from a shell.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: halcyrin-host [--data FOLDER]\n");
            return 0;
        }
    }
    std::fprintf(stderr, "halcyrin-host: cannot run a job yet.\n");
    return 2;
}
