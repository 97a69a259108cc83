// An X server of a test's or benchmark's own: Xvfb on the first free display number from
// `first`, with one screen of the given geometry, stopped with stop() or at destruction.
#ifndef ROTO_TESTS_DISPLAY_XVFB_H
#define ROTO_TESTS_DISPLAY_XVFB_H

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

struct xvfb_server {
    pid_t pid = -1;
    std::string name; // ":91" ...

    // True once `ready(name)` holds (it connects), within five seconds of the server's start.
    bool start(const char *screen, int first, const std::function<bool(const std::string &)> &ready)
    {
        for (int n = first; n < first + 50; n++) {
            struct stat st;
            if (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0 ||
                stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0)
                continue;
            name = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                       (char *)nullptr);
                _exit(127);
            }
            if (pid < 0)
                return false;
            for (int tries = 0; tries < 100; tries++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1; // died: maybe the number was taken after all
                    break;
                }
                if (ready(name))
                    return true;
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~xvfb_server() { stop(); }
};

#endif
