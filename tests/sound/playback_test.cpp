// Playback: the queue of eight buffers between the sound streams and the
// sound device, over a device that records what it is given.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/patch_io.h"
#include "engine/runtime.h"
#include "sound/playback.h"
#include "sound/sound_file.h"
#include "sound/sound_stream.h"
#include "tests/sound/function_stream.h"
#include "tests/sound/recording_audio_device.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {

using soundtest::Pattern;

// Steps one character past each match, so overlapping matches are counted too.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// A value that Write stores as exactly s.
double ValueStoring(int16_t s) { return (s + (s >= 0 ? 0.5 : -0.5)) / 32767.0; }

// Installs a recording device for one test and leaves the process-wide
// queue with no device and nothing queued.
class PlaybackRig {
public:
    // Installs the recording device and empties the process-wide queue before anything plays,
    // remembering the device that was there. The destructor empties the queue again before putting
    // that device back, so no queued buffer outlives the device it was handed to.
    PlaybackRig() {
        previous = SetAudioDevice(&device);
        ResetPlayback();
        file.SetName(SoundFile::kSetWave, folder.File("played.wav").c_str());
    }
    ~PlaybackRig() {
        ResetPlayback();
        SetAudioDevice(previous);
    }
    PlaybackRig(const PlaybackRig&) = delete;
    PlaybackRig& operator=(const PlaybackRig&) = delete;

    // Leaves n pattern samples at `rate` in the stream, as a finished run does.
    static void Fill(SoundStream& stream, int32_t n, double rate) {
        // Listen is 0, so writing and closing leave count at n with nothing queued.
        stream.Open(n, rate, 0);
        for (int32_t i = 0; i < n; i++) stream.WriteSample(Pattern(i));
        stream.Close();
    }
    // What the Play command does.
    static void Play(SoundStream& stream) {
        // StopPlay comes first, so a play already under way is reset before the stream starts
        // again from sample 0.
        stream.StopPlay();
        stream.StartPlay();
    }

    LogCapture log;
    RecordingAudioDevice device;
    soundtest::TempFolder folder;
    MemorySound memory;
    SoundFile file;

private:
    AudioDevice* previous = nullptr;
};

// One way of playing, with what the device and the queue must show afterwards.
struct PlayCase {
    const char* name;
    // Plays something; returns the stream played last.
    SoundStream* (*act)(PlaybackRig&);
    // First sample and length of each chunk the device was given, in order.
    std::vector<std::pair<int32_t, int32_t>> chunks;
    // Sample rates the device was opened at, in order; playing at the rate it already has does not
    // open it again.
    std::vector<int32_t> openRates;
    int resets;
    // Buffers handed to the device and not yet reported done, as QueuedBuffers counts them.
    int queuedAfter;
    int32_t playingAfter;
};

// Chunks are 88,200 samples, so 100,000 samples become one whole chunk plus 11,800, and 200,000
// become two whole chunks plus 23,600.
const PlayCase kPlayCases[] = {
    {"100,000 samples at 22,050 go as a whole chunk and the rest",
     [](PlaybackRig& rig) -> SoundStream* {
         PlaybackRig::Fill(rig.memory, 100000, 22050.0);
         rig.memory.StartPlay();
         return &rig.memory;
     },
     {{0, 88200}, {88200, 11800}}, {22050}, 0, 2, 0},
    {"an empty stream queues nothing",
     [](PlaybackRig& rig) -> SoundStream* {
         PlaybackRig::Fill(rig.memory, 0, 22050.0);
         rig.memory.StartPlay();
         return &rig.memory;
     },
     {}, {}, 0, 0, 0},
    {"a file at 44,100 after memory at 22,050 reopens the device",
     [](PlaybackRig& rig) -> SoundStream* {
         PlaybackRig::Fill(rig.memory, 1000, 22050.0);
         PlaybackRig::Fill(rig.file, 3000, 44100.0);
         PlaybackRig::Play(rig.memory);
         PlaybackRig::Play(rig.file);
         // Going from 22,050 to 44,100 closes the device once and opens it again at the new rate.
         EXPECT_EQ(rig.device.closes, 1);
         return &rig.file;
     },
     {{0, 1000}, {0, 3000}}, {22050, 44100}, 1, 1, 0},
    {"the same rate twice keeps the device open",
     [](PlaybackRig& rig) -> SoundStream* {
         PlaybackRig::Fill(rig.memory, 1000, 22050.0);
         PlaybackRig::Play(rig.memory);
         PlaybackRig::Play(rig.memory);
         // Playing again at the same rate resets the device but never closes it.
         EXPECT_EQ(rig.device.closes, 0);
         return &rig.memory;
     },
     {{0, 1000}, {0, 1000}}, {22050}, 1, 1, 0},
    {"listening to 50,000 samples queues them all when the stream closes and the timer pumps",
     [](PlaybackRig& rig) -> SoundStream* {
         // The listen run expects 50,000 samples, less than one chunk, so nothing reaches the
         // device while writing. Close leaves playing set, and only PlayPump queues the single
         // partial chunk.
         rig.memory.Open(50000, 22050.0, 1);
         for (int32_t i = 0; i < 50000; i++) rig.memory.Write(ValueStoring(Pattern(i)));
         EXPECT_TRUE(rig.device.chunks.empty()) << "nothing is heard during the run";
         rig.memory.Close();
         EXPECT_TRUE(rig.device.chunks.empty());
         EXPECT_EQ(rig.memory.playing, 1) << "the rest waits for the timer";
         rig.memory.PlayPump();
         return &rig.memory;
     },
     {{0, 50000}}, {22050}, 0, 1, 0},
    {"listening queues each chunk as soon as it is complete",
     [](PlaybackRig& rig) -> SoundStream* {
         rig.memory.Open(0, 22050.0, 1);
         for (int32_t i = 0; i < 200000; i++) {
             rig.memory.Write(ValueStoring(Pattern(i)));
             // After each write, the chunks given to the device must equal the whole chunks
             // written so far, so a chunk is queued on the very write that completes it.
             if (rig.device.chunks.size() != size_t(rig.memory.count / kPlaybackChunk)) {
                 ADD_FAILURE() << "after " << rig.memory.count << " samples " << rig.device.chunks.size()
                               << " chunks";
                 break;
             }
         }
         rig.memory.Close();
         rig.memory.PlayPump();
         return &rig.memory;
     },
     {{0, 88200}, {88200, 88200}, {176400, 23600}}, {22050}, 0, 3, 0},
    {"Play during a play resets the device and starts again from sample 0",
     [](PlaybackRig& rig) -> SoundStream* {
         PlaybackRig::Fill(rig.memory, 200000, 22050.0);
         PlaybackRig::Play(rig.memory);
         // One buffer is reported done before the replay. The replay then resets the device and
         // queues all three chunks again from sample 0, leaving three outstanding.
         rig.device.Complete(1);
         PlaybackRig::Play(rig.memory);
         return &rig.memory;
     },
     {{0, 88200}, {88200, 88200}, {176400, 23600}, {0, 88200}, {88200, 88200}, {176400, 23600}}, {22050}, 1, 3, 0},
    {"Stop during a play silences the device and forgets the queue",
     [](PlaybackRig& rig) -> SoundStream* {
         PlaybackRig::Fill(rig.memory, 200000, 22050.0);
         PlaybackRig::Play(rig.memory);
         // Stopping resets the device, which leaves nothing outstanding and a queue count of 0,
         // even though all three chunks were handed over.
         rig.memory.StopPlay();
         EXPECT_TRUE(rig.device.outstanding.empty());
         return &rig.memory;
     },
     {{0, 88200}, {88200, 88200}, {176400, 23600}}, {22050}, 1, 0, 0},
};

// Each case gets a fresh rig. Every chunk is compared with the pattern starting at its first
// index, stopping at the first mismatch so a bad chunk gives one failure.
TEST(Playback, ChunksQueuedForEachWayOfPlaying) {
    for (const PlayCase& c : kPlayCases) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        SoundStream* played = c.act(rig);

        ASSERT_EQ(rig.device.chunks.size(), c.chunks.size());
        for (size_t k = 0; k < c.chunks.size(); k++) {
            auto [first, n] = c.chunks[k];
            const std::vector<int16_t>& got = rig.device.chunks[k].samples;
            ASSERT_EQ(int32_t(got.size()), n) << "chunk " << k;
            for (int32_t i = 0; i < n; i++)
                if (got[size_t(i)] != Pattern(first + i)) {
                    ADD_FAILURE() << "chunk " << k << " sample " << i;
                    break;
                }
        }
        EXPECT_EQ(rig.device.openRates, c.openRates);
        EXPECT_EQ(rig.device.resets, c.resets);
        EXPECT_EQ(QueuedBuffers(), c.queuedAfter);
        EXPECT_EQ(played->playing, c.playingAfter);
        EXPECT_EQ(rig.log.Text(), "");
    }
}

// The stream holds ten whole chunks plus 100 samples, and at most eight buffers may be with the
// device at once. StartPlay hands over eight and stays playing. After three are reported done, one
// pump hands over the last two whole chunks and the 100-sample tail, fills the queue again and
// ends the play.
TEST(Playback, AtMostEightBuffersAreOutAndTheyAreReusedInTurn) {
    PlaybackRig rig;
    FunctionStream stream([](int32_t index, double) { return Pattern(index); });
    stream.rate = 88200.0;
    stream.count = 10 * kPlaybackChunk + 100;

    stream.StartPlay();
    EXPECT_EQ(rig.device.chunks.size(), 8u);
    EXPECT_EQ(QueuedBuffers(), 8);
    EXPECT_EQ(stream.playing, 1);
    stream.PlayPump();
    EXPECT_EQ(rig.device.chunks.size(), 8u) << "a full queue takes nothing more";

    rig.device.Complete(3);
    EXPECT_EQ(QueuedBuffers(), 5);
    stream.PlayPump();
    EXPECT_EQ(rig.device.ChunkSizes(),
              (std::vector<int32_t>{88200, 88200, 88200, 88200, 88200, 88200, 88200, 88200, 88200, 88200, 100}));
    EXPECT_EQ(QueuedBuffers(), 8);
    EXPECT_EQ(stream.playing, 0);
    EXPECT_EQ(stream.playPosition, stream.count);

    const auto& chunks = rig.device.chunks;
    for (size_t k = 0; k < 8; k++)
        for (size_t j = 0; j < k; j++) EXPECT_NE(chunks[k].buffer, chunks[j].buffer);
    // Complete(3) freed the buffers of chunks 0 to 2, so chunks 8 to 10 must use exactly those
    // buffers, in the same order.
    for (size_t k = 8; k < chunks.size(); k++)
        EXPECT_EQ(chunks[k].buffer, chunks[k - 8].buffer) << "only a buffer reported done is filled again";

    rig.device.CompleteAll();
    EXPECT_EQ(QueuedBuffers(), 0);
}

// One way to make the device fail to open, and the rate to play at.
struct OpenFailure {
    const char* name;
    void (*setUp)(PlaybackRig&);
    double rate;
};

const OpenFailure kOpenFailures[] = {
    {"no output at all", [](PlaybackRig& rig) { rig.device.refuseOpen = true; }, 22050.0},
    {"a rate the output refuses", [](PlaybackRig& rig) { rig.device.refusedRates = {44100}; }, 44100.0},
    {"a rate below one sample per second", [](PlaybackRig&) {}, 0.5},
    {"no device installed", [](PlaybackRig&) { SetAudioDevice(nullptr); }, 22050.0},
};

// When the device cannot open, each Play logs the message once and adds no error to the count. The
// play still advances playPosition to the end with nothing queued, so the stream is not left
// playing.
TEST(Playback, ADeviceThatCannotOpenIsLoggedOncePerPlayAndTheRestGoesOn) {
    for (const OpenFailure& c : kOpenFailures) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        c.setUp(rig);
        PlaybackRig::Fill(rig.memory, 200000, c.rate);
        int32_t errors = ProgramLog().ErrorCount();

        PlaybackRig::Play(rig.memory);
        EXPECT_EQ(rig.log.Text(), "Can't open WAVE device\n");
        EXPECT_EQ(rig.memory.playing, 0) << "the play runs to its end without sound";
        EXPECT_EQ(rig.memory.playPosition, 200000);
        EXPECT_EQ(QueuedBuffers(), 0);
        EXPECT_TRUE(rig.device.chunks.empty());

        PlaybackRig::Play(rig.memory);
        EXPECT_EQ(Occurrences(rig.log.Text(), "Can't open WAVE device"), 2u) << "each play tries again";
        EXPECT_EQ(ProgramLog().ErrorCount(), errors);
    }
}

// With no device, listening logs the open failure once. The run still stores all 200,000 samples
// (0.25 stores 8191) and ends with nothing playing.
TEST(Playback, ListeningWithoutADeviceLeavesTheRunAlone) {
    PlaybackRig rig;
    SetAudioDevice(nullptr);
    int32_t errors = ProgramLog().ErrorCount();
    rig.memory.StopPlay();  // as Synthesize does
    rig.memory.Open(0, 22050.0, 1);
    for (int32_t i = 0; i < 200000; i++) rig.memory.Write(0.25);
    rig.memory.Close();
    rig.memory.PlayPump();
    EXPECT_EQ(rig.log.Text(), "Can't open WAVE device\n");
    EXPECT_EQ(rig.memory.count, 200000);
    EXPECT_EQ(rig.memory.GetSample(199999), 8191);
    EXPECT_EQ(rig.memory.playing, 0);
    EXPECT_EQ(ProgramLog().ErrorCount(), errors);
}

// With every write refused with code 7, each of the three chunks is reported, and the log folds
// the second and third identical reports into one "repeated" line. Refused buffers are not counted
// as outstanding. Once writes succeed, a new Play queues all three chunks.
TEST(Playback, ARefusedBufferIsReportedAndFeedingGoesOn) {
    PlaybackRig rig;
    PlaybackRig::Fill(rig.memory, 200000, 22050.0);
    rig.device.writeError = 7;
    PlaybackRig::Play(rig.memory);
    // One report per refused buffer; the log folds the two repeats.
    EXPECT_EQ(Occurrences(rig.log.Text(), "ERROR: Playback Problem: 7\n... repeated 2 times\n"), 1u);
    EXPECT_EQ(Occurrences(rig.log.Text(), "ERROR: Playback Problem: 7\n"), 1u);
    EXPECT_EQ(QueuedBuffers(), 0) << "a refused buffer is not counted";
    EXPECT_EQ(rig.memory.playing, 0);

    rig.device.writeError = 0;
    rig.log.Clear();
    PlaybackRig::Play(rig.memory);
    EXPECT_EQ(rig.device.ChunkSizes(), (std::vector<int32_t>{88200, 88200, 23600}));
    EXPECT_EQ(QueuedBuffers(), 3);
    EXPECT_EQ(rig.log.Text(), "");
}

// The commands and the playback timer of the patch editor, over a run of the
// sine example.
struct ListenRun {
    const char* name;
    // Listen flag handed to the editor: 1 queues chunks while the run produces them, 0 queues
    // none.
    int32_t listen;
    double duration, rate;
    std::vector<int32_t> duringRun;  // chunk sizes queued while synthesizing
    std::vector<int32_t> afterTick;  // chunk sizes after the first timer tick
};

int64_t fakeNow = 0;
// Moves 300 ms at every reading, so each slice stops after 256 samples.
int64_t FakeClock() { return fakeNow += 300; }

TEST(Playback, ListeningDuringSynthesisAndTheEditorsPlaybackTimer) {
    // Two seconds at 25,000 is 50,000 samples, below one chunk. Nine seconds at 22,050 is 198,450
    // samples: two whole chunks plus 22,050.
    const ListenRun runs[] = {
        {"50,000 samples are heard only after the run", 1, 2.0, 25000.0, {}, {50000}},
        {"longer runs are heard chunk by chunk", 1, 9.0, 22050.0, {88200, 88200}, {88200, 88200, 22050}},
        {"without listening nothing is queued", 0, 9.0, 22050.0, {}, {}},
    };
    for (const ListenRun& c : runs) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        HeadlessHost host;
        PatchSession editor(&host);
        editor.clock = &FakeClock;
        ASSERT_EQ(LoadPatchFile(editor.RootPatch(), ZUN_EXAMPLES "/sine.zun"), 0);
        auto* out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
        // Memory output, so the run's samples can be compared against editor.Memory() afterwards.
        out->outputKind = OutModule::kMemory;
        out->duration = c.duration;
        out->sampleRate = c.rate;
        editor.listenFlag = c.listen;

        editor.Synthesize();
        // Runs between slices. While synthesizing, the timer must queue nothing itself, and
        // listening must already have queued one chunk for each whole chunk counted.
        host.RunToEnd(editor, [&] {
            if (editor.GetState() != PatchSession::Synthesizing) return;
            size_t before = rig.device.chunks.size();
            editor.PlaybackTimer();
            EXPECT_EQ(rig.device.chunks.size(), before) << "the timer leaves a run alone";
            EXPECT_EQ(before, size_t(c.listen ? editor.SampleCounter() / kPlaybackChunk : 0));
        });
        EXPECT_EQ(rig.device.ChunkSizes(), c.duringRun);
        // The first tick after the run queues whatever remains of the last chunk.
        editor.PlaybackTimer();
        EXPECT_EQ(rig.device.ChunkSizes(), c.afterTick);
        // Every 997th sample of chunk k must match the stored sound at k × kPlaybackChunk + i.
        for (size_t k = 0; k < rig.device.chunks.size(); k++)
            for (size_t i = 0; i < rig.device.chunks[k].samples.size(); i += 997)
                ASSERT_EQ(rig.device.chunks[k].samples[i], editor.Memory()->GetSample(int32_t(k * kPlaybackChunk + i)));

        // Play starts the finished sound again from its first sample.
        size_t before = rig.device.chunks.size();
        // Play starts over from sample 0, so sample 100 of the first new chunk matches stored
        // sample 100.
        editor.Play();
        ASSERT_GT(rig.device.chunks.size(), before);
        EXPECT_EQ(rig.device.chunks[before].samples[100], editor.Memory()->GetSample(100));
    }
}

// Runs in a fresh process (re-executed for this test alone), so the buffers
// do not exist yet, with no address space left for them.
void PlayWithoutMemoryAndExit() {
    // Log text goes into a static buffer rather than a heap string, because allocation is about to
    // be limited. strncat keeps the text within 4096 bytes, with room for the NUL.
    static char logged[4096];
    auto append = [](LogSeverity, const char* text, void*) {
        std::strncat(logged, text, sizeof logged - std::strlen(logged) - 1);
    };
    SetLogSink(append, nullptr);
    RecordingAudioDevice device;
    // Room for the recorded chunks is reserved before the limit, so recording them needs no new
    // memory.
    device.chunks.reserve(16);
    SetAudioDevice(&device);
    MemorySound sound;
    PlaybackRig::Fill(sound, 100000, 22050.0);

    alarm(20);  // a pump that loops forever fails instead of hanging
    // Allocations of 64 KiB or more are served by mmap, so the playback buffers need fresh address
    // space, which the limit denies.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    long pages = 0;
    // The first field of /proc/self/statm is the process's total size in pages. The limit is that
    // size plus 64 KiB, which leaves room for small allocations but not for a buffer.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    // Exit codes 10 and 11 mark a failed setup, apart from the checks after playing.
    if (pages == 0) std::exit(10);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 64 * 1024;
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(11);

    // Across two plays the missing-memory message must appear only once. The stream must end not
    // playing, at position 0, with nothing handed to the device or queued.
    PlaybackRig::Play(sound);
    PlaybackRig::Play(sound);
    std::string text = logged;
    if (Occurrences(text, "DEBUG: Not Enough Memory for Sound Buffers") != 1) std::exit(1);
    if (sound.playing != 0 || sound.playPosition != 0) std::exit(2);
    if (!device.chunks.empty() || QueuedBuffers() != 0) std::exit(3);
    std::exit(0);
}

TEST(PlaybackDeathTest, MissingBuffersAreReportedOnceAndThePlayStops) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves address space of its own";
#else
    // The threadsafe style runs the test binary again for this test alone, so the child starts
    // with no playback buffers allocated. The test passes only on exit code 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlayWithoutMemoryAndExit(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
