// A JACK server of the test's own: `jackd -n NAME -d dummy -r 48000 -p 128`,
// made the process's default server (JACK_DEFAULT_SERVER), stopped when the
// object goes and killed with the test process if that dies first.
#pragma once
#include <sys/types.h>

#include <string>

class JackServer {
public:
    ~JackServer() { Stop(); }
    // "" once clients can connect (within ten seconds), else why not.
    std::string Start(int rate, int period);
    void Stop();
    const std::string& Name() const { return name; }
    const std::string& Log() const { return logPath; }

private:
    pid_t pid = -1;
    std::string name;
    std::string logPath;
};

// Skips the test, saying why, where jackd cannot run; fails it where
// ZUN_REQUIRE_AUDIO is set (CI installs jackd2).
#define START_JACK_SERVER(server, rate, period)                                                        \
    do {                                                                                              \
        const std::string why = (server).Start(rate, period);                                         \
        if (!why.empty()) {                                                                           \
            if (std::getenv("ZUN_REQUIRE_AUDIO")) FAIL() << "No JACK server: " << why;                \
            GTEST_SKIP() << "No JACK server (" << why << "); scripts/install-deps installs jackd2";   \
        }                                                                                             \
    } while (0)
