// The floor of the Hammer Bank cases (bench/cases/hammer.sh) while samples
// stay exact: the C library's sin at the very arguments the bank gives it
// for the waveform sin(t*2*pi) (each key's phase stepped by cpsmidi(k) /
// 44100 and wrapped below 1, times 2, times pi), KEYS keys from key 32 up,
// for SECONDS of sound, and nothing else but those steps and a sum that
// keeps the calls. Its CPU time is what no exact renderer of the case can
// go under:
//
//   g++ -O2 bench/sin_floor.cpp -o /tmp/sin_floor
//   /usr/bin/time -f "%U s" /tmp/sin_floor 64 60
#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 8;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    const long samples = long(seconds * 44100);
    double sum = 0.0;
    for (int k = 32; k < 32 + keys; k++) {
        const double step = 440.0 * std::pow(2.0, (k - 69) / 12.0) * (1.0 / 44100.0);
        double phase = 0.0;
        for (long j = 0; j < samples; j++) {
            phase += step;
            if (phase >= 1.0) phase -= std::trunc(phase);
            sum += std::sin(phase * 2.0 * 3.141592653589793);
        }
    }
    std::printf("%d keys, %ld samples each, %ld calls: sum %g\n", keys, samples, keys * samples, sum);
}
