// bench_time_command: runs a command once, its output thrown away, and
// prints its wall time in milliseconds (from the fork to the end of its
// wait) and its peak RSS in KB, as "ms kb", then exits with the command's
// status.  The benchmarks' scripts time their tools through it so that
// what the shell spends around a command (a subshell, a pipe, /usr/bin/time
// of its own) is not counted: that time was the same for both tools of a
// comparison and pulled every ratio toward 1.
//   bench_time_command COMMAND [ARGUMENTS...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_time_command COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    // Opened before the clock starts: the child only moves it into place.
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing < 0) {
        std::perror("bench_time_command: /dev/null");
        return 2;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_time_command: fork");
        return 2;
    }
    if (child == 0) {
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("bench_time_command: wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double ms = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    std::printf("%.3f %ld\n", ms, usage.ru_maxrss);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
