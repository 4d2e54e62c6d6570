/*
 * Runs a private PulseAudio daemon and a parec recorder as child processes of the test. Start
 * makes a temporary folder and points HOME, XDG_RUNTIME_DIR and PULSE_RUNTIME_PATH at it. It
 * spawns the daemon with a unix socket and a null sink, waits until the socket accepts, and only
 * then sets PULSE_SERVER. The started flag and failure string make Start run once per process,
 * with later calls returning the first result. StartRecording needs the running server and its
 * folder, and StopRecording turns parec's raw file into samples. Stop ends the recorder, then the
 * server, and removes the folder.
 */
#include "tests/audio/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts `args[0]` (looked up on PATH) with its output going to `outputFile`.
// The child is killed when this process ends, however it ends. The pid, or
// -1 with the reason in *why.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outputFile, std::string* why) {
    // The pointers point into args, which stays unchanged until execvp replaces the child.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // dup2 clears O_CLOEXEC on the copies at 1 and 2, so only the originals close at exec. A
    // successful exec also closes the pipe's write end, so the parent's read sees end of file.
    int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int report[2];
    if (output < 0 || pipe2(report, O_CLOEXEC) != 0) {
        if (output >= 0) close(output);
        *why = "no file for " + args[0] + "'s output";
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The child reads nothing, so stdin comes from /dev/null.
        int input = open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvp(argv[0], argv.data());
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(output);
    close(report[1]);
    int error = 0;
    // Blocks until exec succeeds, giving 0 bytes, or the child writes its errno, giving
    // sizeof(int) bytes.
    ssize_t got = pid > 0 ? read(report[0], &error, sizeof error) : 0;
    close(report[0]);
    if (pid < 0 || got > 0) {
        // Reaps the child that failed to exec, so it leaves no zombie.
        if (pid > 0) waitpid(pid, nullptr, 0);
        *why = args[0] + " could not be started: " + std::strerror(pid < 0 ? errno : error);
        return -1;
    }
    return pid;
}

// Ends a child politely, then firmly.
void EndChild(pid_t pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    // 100 tries of 50 ms, about five seconds, before SIGKILL.
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Does not block; a true result has also reaped the child.
bool Exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

bool Accepts(const std::string& socketPath) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sizeof sun_path - 1 bytes, and the zero-initialised struct keeps the
    // terminating NUL.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string Tail(const std::string& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the last 600 characters: a 1000-character log gives characters 400 to 999.
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

}  // namespace

PulseServer& PulseServer::Instance() {
    // One object per process; its destructor at exit calls Stop.
    static PulseServer server;
    return server;
}

const std::string& PulseServer::Start() {
    // Later calls return the first result without starting anything again.
    if (started) return failure;
    started = true;
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's path.
    char pattern[] = "/tmp/zun-pulse-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure = "no folder for the PulseAudio server";
        return failure;
    }
    folder = pattern;
    std::string socketPath = folder + "/native";
    // The server keeps its runtime files, cookie and state in the private
    // folder; as root it warns that it is not meant for root, and runs.
    setenv("HOME", folder.c_str(), 1);
    // Set before Spawn so the daemon inherits them.
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", folder.c_str(), 1);
    // No rewinds: a sink that rewinds to play a new sound at once has
    // already passed silence to its monitor, and the recording would lose
    // the start of the sound.
    std::string sink = "--load=module-null-sink sink_name=zun_null norewinds=1 channels=1 rate=" +
                       std::to_string(kSinkRate);
    // --daemonize=no keeps the daemon as this child, so its pid is the server's.
    // --exit-idle-time=-1 keeps it running while idle, and -n skips the default script, so only
    // the two modules given here load.
    server = Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                    "--disable-shm=yes", "--log-target=stderr",
                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath, sink},
                   folder + "/server.log", &failure);
    if (server < 0) return failure;
    // 200 checks of 50 ms each, ten seconds in all.
    for (int i = 0; i < 200 && !Accepts(socketPath); i++) {
        if (Exited(server)) {
            // Exited already reaped it, so there is nothing left to end.
            server = -1;
            failure = "the PulseAudio server stopped at once: " + Tail(folder + "/server.log");
            return failure;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Checks once more, for a socket that opened during the last sleep.
    if (!Accepts(socketPath)) {
        Stop();
        failure = "the PulseAudio server did not open its socket within 10 seconds";
        return failure;
    }
    // Set only once the socket answers, so clients such as Qt started afterwards connect here.
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    return failure;
}

void PulseServer::Stop() {
    // parec is a client of this server, so it ends first.
    StopRecording();
    EndChild(server, SIGTERM);
    server = -1;
    if (!folder.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing.
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
}

bool PulseServer::StartRecording() {
    // Also false when Start failed or never ran.
    if (server < 0) return false;
    std::string why;
    std::string file = folder + "/recording.raw";
    recorder = Spawn({"parec", "--device=zun_null.monitor", "--format=s16le", "--channels=1",
                      "--rate=" + std::to_string(kSinkRate), "--raw", "--latency-msec=20"},
                     file, &why);
    if (recorder < 0) return false;
    // The monitor gives samples, silent ones too, as soon as it records.
    for (int i = 0; i < 200; i++) {
        std::error_code error;
        // On error, file_size returns a nonzero value, so error is checked as well.
        if (std::filesystem::file_size(file, error) > 0 && !error) return true;
        if (Exited(recorder)) break;
        std::this_thread::sleep_for(25ms);
    }
    EndChild(recorder, SIGTERM);
    recorder = -1;
    return false;
}

std::vector<int16_t> PulseServer::StopRecording() {
    if (recorder < 0) return {};
    // SIGINT lets parec flush its file and exit; EndChild falls back to SIGKILL after about five
    // seconds.
    EndChild(recorder, SIGINT);
    recorder = -1;
    std::ifstream in(folder + "/recording.raw", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes per s16le sample, and an odd trailing byte is dropped: 88201 bytes give 44100
    // samples. The bytes are copied as they are, so the values match s16le on a little-endian
    // host.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}
