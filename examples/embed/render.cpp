// Renders a patch with Zun's library: render PATCH OUT.wav [SECONDS]
#include <zun/zun.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Fewer than two arguments prints usage and exits with 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATCH OUT.wav [SECONDS]\n", argv[0]);
        return 2;
    }
    zun::Session session;
    zun::LoadReport report = session.LoadFile(argv[1]);
    if (!report) {
        std::fprintf(stderr, "%s\n", report.error.c_str());
        return 1;
    }
    // A refused output file also exits with 2, printing nothing.
    if (!session.SetOutputFile(argv[2])) return 2;
    // std::atof gives 0.0 for text that is no number, so such a duration is set as 0.
    if (argc > 3) session.SetDuration(std::atof(argv[3]));

    zun::RenderResult result = session.Render();
    // Error lines print before the result is checked, so they show for failed renders too.
    for (const zun::LogLine& line : session.LogLines())
        if (line.severity == zun::Severity::Error) std::fputs(line.text.c_str(), stderr);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.why.c_str());
        return 1;
    }
    std::printf("%lld samples in %s\n", static_cast<long long>(result.samplesWritten), result.output.c_str());
    return 0;
}
