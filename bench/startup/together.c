/* Starts several commands at once and waits for all of them: the floor of a
 * run whose work is split over workers is its streams of tool runs made side
 * by side. Exits 0 only when every command exited 0.
 *
 * usage: together A... [+ B...]...
 * ("+", not "--", separates them, so that a pairs command can hold one.)
 */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv) {
    enum { most = 16 };
    pid_t pids[most];
    int started = 0;
    int failed = 0;
    for (int i = 1; i < argc;) {
        int end = i;
        while (end < argc && strcmp(argv[end], "+") != 0) ++end;
        argv[end] = NULL;
        if (end == i || started == most) {
            fprintf(stderr, "usage: together A... [+ B...]... (at most %d commands)\n", most);
            return 2;
        }
        const int error = posix_spawn(&pids[started], argv[i], NULL, NULL, argv + i, environ);
        if (error != 0) {
            fprintf(stderr, "together: %s: %s\n", argv[i], strerror(error));
            return 2;
        }
        ++started;
        i = end + 1;
    }
    for (int k = 0; k < started; ++k) {
        int status;
        if (waitpid(pids[k], &status, 0) != pids[k] || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    }
    return failed;
}
