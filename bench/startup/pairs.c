/* Runs two commands alternately and reports the median of the per-pair
 * ratios A/B, of wall time and of CPU time (user + system, the command's
 * children included). Pairs, not two separate series, keep a shared and noisy
 * machine from favouring one side: both commands of a pair meet about the
 * same load, and every other pair starts with the other command.
 *
 * usage: pairs ROUNDS [--stdin FILE] [--unlink PATH] -- A... -- B...
 *   --stdin FILE   both commands read FILE on standard input (else /dev/null)
 *   --unlink PATH  PATH is removed before every run of B (not timed)
 * Output, one line: wall-ratio cpu-ratio wall-A-ms wall-B-ms maxrss-A-kB maxrss-B-kB
 * (wall times are medians; maxrss is the largest seen over all runs).
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

struct sample {
    double wall;
    double cpu;
    long maxrss;
};

static const char *stdin_path = "/dev/null";

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

static struct sample run(char **argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) {
        perror(argv[0]);
        exit(2);
    }
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) {
        perror("wait4");
        exit(2);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "pairs: %s did not exit 0\n", argv[0]);
        exit(2);
    }
    struct sample s;
    s.wall = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    s.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    s.maxrss = usage.ru_maxrss;
    return s;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(double *values, int count) {
    qsort(values, (size_t)count, sizeof *values, by_value);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: pairs ROUNDS [--stdin FILE] [--unlink PATH] -- A... -- B...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const char *unlink_path = NULL;
    int i = 2;
    for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc) return 2;
        if (strcmp(argv[i], "--stdin") == 0) stdin_path = argv[i + 1];
        else if (strcmp(argv[i], "--unlink") == 0) unlink_path = argv[i + 1];
        else return 2;
    }
    char **a = argv + i + 1;
    char **b = NULL;
    for (int k = i + 1; k < argc; ++k)
        if (strcmp(argv[k], "--") == 0) {
            argv[k] = NULL;
            b = argv + k + 1;
            break;
        }
    if (rounds < 1 || b == NULL || *a == NULL || *b == NULL) return 2;

    double *wall_ratio = calloc((size_t)rounds, sizeof(double));
    double *cpu_ratio = calloc((size_t)rounds, sizeof(double));
    double *wall_a = calloc((size_t)rounds, sizeof(double));
    double *wall_b = calloc((size_t)rounds, sizeof(double));
    long maxrss_a = 0, maxrss_b = 0;
    /* Two unmeasured pairs first: page cache, branch predictors, CPU clock. */
    for (int round = -2; round < rounds; ++round) {
        struct sample sa, sb;
        if (round % 2 == 0) {
            sa = run(a);
            if (unlink_path) unlink(unlink_path);
            sb = run(b);
        } else {
            if (unlink_path) unlink(unlink_path);
            sb = run(b);
            sa = run(a);
        }
        if (round < 0) continue;
        wall_ratio[round] = sa.wall / sb.wall;
        cpu_ratio[round] = sb.cpu > 0 ? sa.cpu / sb.cpu : 0;
        wall_a[round] = sa.wall;
        wall_b[round] = sb.wall;
        if (sa.maxrss > maxrss_a) maxrss_a = sa.maxrss;
        if (sb.maxrss > maxrss_b) maxrss_b = sb.maxrss;
    }
    printf("%.3f %.3f %.3f %.3f %ld %ld\n", median(wall_ratio, rounds), median(cpu_ratio, rounds),
           median(wall_a, rounds) * 1e3, median(wall_b, rounds) * 1e3, maxrss_a, maxrss_b);
    return 0;
}
