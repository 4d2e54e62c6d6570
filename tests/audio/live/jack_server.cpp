/*
 * Starts a private jackd on the dummy driver as a forked child, makes it this process's default
 * JACK server, and stops it again. Start first calls Stop, so one object runs at most one server
 * at a time. It then forks and execs jackd with its output in a log, and polls until a probe
 * client connects, the child dies or ten seconds pass. The pid field is the shared state: -1 means
 * no server to stop, and Stop ends the child with SIGTERM, then SIGKILL after five seconds.
 */
#include "tests/audio/live/jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// libjack's lines about a server that is not up yet, while we wait for it.
void Quiet(const char*) {}
}  // namespace

std::string JackServer::Start(int rate, int period) {
    Stop();
    jack_set_error_function(&Quiet);
    jack_set_info_function(&Quiet);
    if (access("/usr/bin/jackd", X_OK) != 0) return "jackd is not installed";
    // A name of its own for every server of the process, and so a log.
    static int started = 0;
    // For example, pid 4321 on its second start gives "zuntest4321_2" and the log
    // "/tmp/zuntest4321_2.log".
    name = "zuntest" + std::to_string(getpid()) + "_" + std::to_string(++started);
    logPath = "/tmp/" + name + ".log";
    // Made before fork, so the child only hands ready strings to execl.
    const std::string r = std::to_string(rate), p = std::to_string(period);
    pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        // Dies with the test process, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // When the log cannot be opened, jackd writes to the inherited stdout and stderr.
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        execl("/usr/bin/jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", r.c_str(), "-p", p.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and stream flushes copied
        // from the parent.
        _exit(127);
    }
    // Set in the parent, so the probe below and every later client open this server by name.
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // The child already ended and is reaped here; pid -1 keeps Stop from signalling a pid that
        // may be reused.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return "jackd ended at once (see " + logPath + ")";
        }
        jack_status_t s{};
        // JackNoStartServer keeps the probe from launching a server of its own, so success means
        // this jackd accepts clients.
        if (jack_client_t* probe = jack_client_open("zunprobe", JackNoStartServer, &s)) {
            jack_client_close(probe);
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Kills the child that never answered.
    Stop();
    return "jackd did not answer within 10 s (see " + logPath + ")";
}

void JackServer::Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Polls every 20 ms; waitpid returning the pid, or -1, ends the wait.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
    unsetenv("JACK_DEFAULT_SERVER");
}
