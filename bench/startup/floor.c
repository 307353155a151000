/* The floor a full harness run is measured against: the same nine tool runs
 * the seven cases make, spawned back to back by the smallest program that can
 * make them, with only the files the tool needs to find. It checks nothing;
 * whatever the harness spends beyond this is the harness's own cost. Only a
 * tool run that does not exit 0 stops it, since a tool failing early would
 * make the floor look cheaper than it is. tests/cases/floor_runs_test.sh
 * runs it and the cases against a recording tool and fails when their tool
 * runs differ, so a case changed without this file is caught.
 *
 * With -j, the cases run on that many threads, taken in table order as the
 * harness's workers take them: the least a run on that many workers can
 * take, for the cases as they are cut.
 *
 * usage: floor [-j workers] <absolute path of vesk>
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static const char *tool;
static char root[1024];

static void die(const char *what) {
    perror(what);
    exit(2);
}

static void make_dir(const char *path) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) die(path);
}

static void write_text(const char *path, const char *text) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) die(path);
    size_t length = strlen(text);
    if (write(fd, text, length) != (ssize_t)length) die(path);
    close(fd);
}

/* home/.ryx/veskery/<agent>/{inbox,info.json,ready}; returns the perch path. */
static void make_perch(const char *home, const char *agent, const char *session, char perch[3072]) {
    char path[4096];
    snprintf(path, sizeof path, "%s/.ryx", home);
    make_dir(path);
    snprintf(path, sizeof path, "%s/.ryx/veskery", home);
    make_dir(path);
    snprintf(perch, 3072, "%s/.ryx/veskery/%s", home, agent);
    make_dir(perch);
    snprintf(path, sizeof path, "%s/inbox", perch);
    make_dir(path);
    char info[1024];
    snprintf(info, sizeof info,
             "{\"vesk_id\":\"%s\",\"started\":\"12:00:00 PDT\",\"mode\":\"list\",\"pid\":%ld,"
             "\"session_id\":\"%s\",\"state\":\"listener\"}",
             agent, (long)getpid(), session);
    snprintf(path, sizeof path, "%s/info.json", perch);
    write_text(path, info);
    snprintf(path, sizeof path, "%s/ready", perch);
    write_text(path, "");
}

static void seed_spool(const char *perch) {
    char path[3200];
    snprintf(path, sizeof path, "%s/spool.db", perch);
    sqlite3 *db = NULL;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) != SQLITE_OK) die("sqlite3_open_v2");
    /* As the harness's fixture: a throw-away spool waits for no disk. */
    const char *sql =
        "PRAGMA synchronous=OFF;"
        "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL,"
        " body TEXT NOT NULL, created_at INTEGER NOT NULL, ttl_seconds INTEGER NOT NULL DEFAULT 0,"
        " delivered INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO messages (from_id, body, created_at, ttl_seconds)"
        " VALUES ('friend', 'Hello from integration test', 0, 0);";
    if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) die("sqlite3_exec");
    sqlite3_close(db);
}

/* Runs the tool with the sandbox variables, writes `input`, drains both
 * outputs together and waits, as the harness does. */
static void run_tool(const char *home, const char *session, const char *const *args, const char *input) {
    static const char *const overridden[] = {"HOME=", "USERPROFILE=", "RYX_HOME=", "VESK_SESSION_ID="};
    char home_var[4200], profile_var[4200], ryx_var[4200], session_var[256];
    snprintf(home_var, sizeof home_var, "HOME=%s", home);
    snprintf(profile_var, sizeof profile_var, "USERPROFILE=%s", home);
    snprintf(ryx_var, sizeof ryx_var, "RYX_HOME=%s/.ryx", home);
    snprintf(session_var, sizeof session_var, "VESK_SESSION_ID=%s", session ? session : "");

    size_t count = 0;
    while (environ[count]) ++count;
    char **env = calloc(count + 5, sizeof *env);
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        int keep = 1;
        for (size_t k = 0; k < 4; ++k)
            if (strncmp(environ[i], overridden[k], strlen(overridden[k])) == 0) keep = k == 3 && !session;
        if (keep) env[used++] = environ[i];
    }
    env[used++] = home_var;
    env[used++] = profile_var;
    env[used++] = ryx_var;
    if (session) env[used++] = session_var;
    env[used] = NULL;

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) die("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const char *argv[5] = {tool};
    for (size_t i = 0; args[i]; ++i) argv[i + 1] = args[i];
    pid_t pid;
    if (posix_spawn(&pid, tool, &actions, NULL, (char *const *)argv, env) != 0) die("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    free(env);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (write(in[1], input, strlen(input)) < 0) die("write");
    close(in[1]);

    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_ends = 2;
    char buffer[65536];
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0) die("poll");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            if (read(fds[i].fd, buffer, sizeof buffer) <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_ends;
            }
        }
    }
    int status;
    if (waitpid(pid, &status, 0) != pid) die("waitpid");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "floor: %s %s did not exit 0\n", tool, args[0]);
        exit(2);
    }
}

static void hook(const char *home, const char *command, const char *session) {
    char payload[256];
    if (strcmp(command, "hook-idle") == 0)
        snprintf(payload, sizeof payload, "{\"session_id\":\"%s\",\"hook_event_name\":\"Stop\"}", session);
    else
        snprintf(payload, sizeof payload, "{\"session_id\":\"%s\"}", session);
    const char *args[] = {command, NULL};
    run_tool(home, session, args, payload);
}

static void new_home(const char *name, char home[2048]) {
    snprintf(home, 2048, "%s/%s", root, name);
    make_dir(home);
}

static int remove_entry(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    (void)st, (void)flag, (void)ftw;
    return remove(path);
}

static void full_hook_chain_deliver_check_idle(void) {
    char home[2048], perch[3072];
    new_home("chain", home);
    make_perch(home, "chain-agent", "test-session-chain-007", perch);
    const char *deliver[] = {"deliver", "chain-agent", "test-sender", NULL};
    run_tool(home, NULL, deliver, "Chain test message\n");
    hook(home, "hook-check", "test-session-chain-007");
    hook(home, "hook-idle", "test-session-chain-007");
}

static void hook_check_clears_idle_ready(void) {
    char home[2048], perch[3072], path[4096];
    new_home("idle", home);
    make_perch(home, "idle-agent", "test-session-idle-003", perch);
    snprintf(path, sizeof path, "%s/.idle-ready", perch);
    write_text(path, "");
    hook(home, "hook-check", "test-session-idle-003");
}

static void hook_check_drains_pending_message(void) {
    char home[2048], perch[3072], path[4096];
    new_home("msg", home);
    make_perch(home, "msg-agent", "test-session-msg-002", perch);
    seed_spool(perch);
    snprintf(path, sizeof path, "%s/.has-messages", perch);
    write_text(path, "");
    hook(home, "hook-check", "test-session-msg-002");
}

static void hook_check_no_messages_returns_empty(void) {
    char home[2048], perch[3072];
    new_home("empty", home);
    make_perch(home, "empty-agent", "test-session-empty-001", perch);
    hook(home, "hook-check", "test-session-empty-001");
}

static void hook_idle_leaves_messages_for_poll(void) {
    char home[2048], perch[3072], path[4096];
    new_home("idle-drain", home);
    make_perch(home, "idle-drain-agent", "test-session-idle-drain-005", perch);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    snprintf(path, sizeof path, "%s/inbox/%lld%09ld-99999.msg", perch, (long long)now.tv_sec, now.tv_nsec);
    write_text(path, "__REPLY_TO__:late-sender\nLate message for idle drain");
    hook(home, "hook-idle", "test-session-idle-drain-005");
}

static void hook_idle_sets_idle_ready(void) {
    char home[2048], perch[3072];
    new_home("idle-set", home);
    make_perch(home, "idle-set-agent", "test-session-idle-004", perch);
    hook(home, "hook-idle", "test-session-idle-004");
}

static void session_cache_populated_on_lookup(void) {
    char home[2048], perch[3072];
    new_home("cache", home);
    make_perch(home, "cache-agent", "test-session-cache-006", perch);
    hook(home, "hook-check", "test-session-cache-006");
}

/* In the case table's order. */
static const struct {
    const char *name;
    void (*run)(void);
} cases[] = {
    {"full_hook_chain_deliver_check_idle", full_hook_chain_deliver_check_idle},
    {"hook_check_clears_idle_ready", hook_check_clears_idle_ready},
    {"hook_check_drains_pending_message", hook_check_drains_pending_message},
    {"hook_check_no_messages_returns_empty", hook_check_no_messages_returns_empty},
    {"hook_idle_leaves_messages_for_poll", hook_idle_leaves_messages_for_poll},
    {"hook_idle_sets_idle_ready", hook_idle_sets_idle_ready},
    {"session_cache_populated_on_lookup", session_cache_populated_on_lookup},
};
enum { case_count = sizeof cases / sizeof cases[0] };

/* The next case to start, in table order, for the worker threads. */
static pthread_mutex_t next_lock = PTHREAD_MUTEX_INITIALIZER;
static int next_case = 0;

static void *worker(void *unused) {
    (void)unused;
    for (;;) {
        pthread_mutex_lock(&next_lock);
        const int k = next_case++;
        pthread_mutex_unlock(&next_lock);
        if (k >= case_count) return NULL;
        cases[k].run();
    }
}

int main(int argc, char **argv) {
    int workers = 1;
    if (argc == 4 && strcmp(argv[1], "-j") == 0) {
        workers = atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2 || workers < 1) {
        fprintf(stderr, "usage: floor [-j workers] <absolute path of vesk>\n");
        return 2;
    }
    tool = argv[1];
    const char *tmp = getenv("TMPDIR");
    snprintf(root, sizeof root, "%s/floor.XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(root)) die("mkdtemp");

    if (workers == 1) {
        for (int k = 0; k < case_count; ++k) cases[k].run();
    } else {
        /* As the harness's workers take them: threads (a fork would copy
         * page tables, which some virtual machines make dear), each taking
         * the next case in table order as soon as its last one ends. */
        pthread_t threads[case_count];
        if (workers > case_count) workers = case_count;
        for (int i = 0; i < workers; ++i)
            if (pthread_create(&threads[i], NULL, worker, NULL) != 0) die("pthread_create");
        for (int i = 0; i < workers; ++i) pthread_join(threads[i], NULL);
    }

    if (nftw(root, remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0) die("nftw");
    return 0;
}
