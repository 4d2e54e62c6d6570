// Short patch files that ask for more than any machine has: banks whose
// instruments are banks, scores of millions of notes, folders that play
// folders, tables, strings and delay lines of any length. The renderer's and
// the library's tests run each against a small memory limit.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hostile {

// A patch file of the given lines, CRLF-ended.
inline std::string PatchText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A Random Score of `events` notes, all at time 0 and a second long, whose
// instrument is a mixer of eight oscillators; it writes `file`.
inline std::string ManyNotes(int events, const std::string& file) {
    std::vector<std::string> lines{"MODS 11", "MOD mOut1 out (430 120 462 152)", "IN mRscore2 -> sig",
                                   "OUTPUT 1 22050 2 0 0 " + file,
                                   "MOD mRscore2 rscore (320 120 352 152)", "IN mMix3 -> i1", "RSCO 3",
                                   "RSCON " + std::to_string(events), "RSCO1 1", "RSCO2 0", "RSCO3 1",
                                   "MOD mMix3 mix (200 120 232 152)"};
    for (int i = 0; i < 8; i++) lines.push_back("IN mOsc" + std::to_string(4 + i) + " -> sig");
    for (int i = 0; i < 8; i++)
        for (const std::string& line : {"MOD mOsc" + std::to_string(4 + i) + " osc (80 72 112 104)",
                                        std::string("OSCI 0"), std::string("OSCF 220"), std::string("OSCA 0.001"),
                                        std::string("OSCP 0")})
            lines.push_back(line);
    return PatchText(lines);
}

struct Patch {
    std::string patch;  // the file to render, in the folder written to
    std::string file;   // the sound file it writes
    std::string asked;  // the start of the line that says who asked for what
};

// Writes every hostile patch (and the files they read) into `dir`.
inline std::vector<Patch> Write(const std::filesystem::path& dir) {
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    // Banks whose instruments are banks: 128^3 instrument copies.
    write("banks.zun", PatchText({"MODS 5", "MOD mOut1 out (430 120 462 152)", "IN mHammerbank2 -> sig",
                                  "OUTPUT 1 22050 2 0 0 banks.wav", "MOD mHammerbank2 hammerbank (320 72 352 104)",
                                  "IN mHammerbank3 -> i1", "HAMB", "HAMBN 0",
                                  "MOD mHammerbank3 hammerbank (220 72 252 104)", "IN mHammerbank4 -> i1", "HAMB",
                                  "HAMBN 1", "MOD mHammerbank4 hammerbank (120 72 152 104)", "IN mOsc5 -> i1",
                                  "HAMB", "HAMBN 2", "MOD mOsc5 osc (20 72 52 104)", "OSCI 0", "OSCF 440", "OSCA 1",
                                  "OSCP 0"}));
    // Ten million notes (the most a Random Score makes), and a hundred
    // thousand sounding at once.
    write("notes.zun", ManyNotes(10000000, "notes.wav"));
    write("voices.zun", ManyNotes(100000, "voices.wav"));
    // Folders four wide and twelve deep: 4^11 leaf patches.
    for (int level = 0; level < 12; level++) {
        std::vector<std::string> lines;
        if (level == 11) {
            lines = {"MODS 2", "MOD mOut1 out (430 120 462 152)", "IN mOsc2 -> sig", "OUTPUT 1 22050 0 0 0 x.wav",
                     "MOD mOsc2 osc (80 72 112 104)", "OSCI 0", "OSCF 220", "OSCA 0.001", "OSCP 0"};
        } else {
            lines = {"MODS 5", "MOD mOut1 out (430 120 462 152)"};
            for (int i = 0; i < 4; i++) lines.push_back("IN mFolder" + std::to_string(i + 2) + " -> sig");
            lines.push_back(level == 0 ? "OUTPUT 1 22050 2 0 0 folders.wav" : "OUTPUT 1 22050 0 0 0 x.wav");
            for (int i = 0; i < 4; i++) {
                lines.push_back("MOD mFolder" + std::to_string(i + 2) + " folder (300 20 332 52)");
                lines.push_back("CSCO level" + std::to_string(level + 1) + ".zun 0 0");
            }
        }
        write("level" + std::to_string(level) + ".zun", PatchText(lines));
    }
    // 32 tables of 16,777,216 entries.
    std::vector<std::string> tables{"MODS 33", "MOD mOut1 out (430 120 462 152)", "OUTPUT 1 22050 2 0 0 tables.wav"};
    for (int i = 0; i < 32; i++) {
        tables.push_back("MOD mFtable" + std::to_string(i + 2) + " ftable (10 200 42 232)");
        tables.push_back("FTAB " + std::to_string(i) + " 16777216");
        tables.push_back("FTABE t");
    }
    write("tables.zun", PatchText(tables));
    // A plucked string of 0.0001 Hz.
    write("string.zun", PatchText({"MODS 2", "MOD mOut1 out (430 120 462 152)", "IN mPluck2 -> sig",
                                   "OUTPUT 1 22050 2 0 0 string.wav", "MOD mPluck2 pluck (480 280 512 312)", "PLKI 0",
                                   "PLKF 0.0001", "PLKD 2", "PLKA 1", "PLKd 10"}));
    // A delay whose length grows a thousand seconds per second.
    write("delay.zun", PatchText({"MODS 3", "MOD mOut1 out (430 120 462 152)", "IN mDelay2 -> sig",
                                  "OUTPUT 1 44100 2 0 0 delay.wav", "MOD mDelay2 delay (320 120 352 152)",
                                  "IN mExp3 -> sig", "DELF 1", "DELd t*1000", "DELa0 1.0", "DELa1 0.5",
                                  "MOD mExp3 exp (200 120 232 152)", "EXP sin(pi2 * 440 * t)"}));
    return {
        {"banks.zun", "banks.wav", "Hammer Bank: 128 instrument copies need "},
        {"notes.zun", "notes.wav", "Random Score: "},
        {"voices.zun", "voices.wav", "Random Score: a note's instrument copy needs "},
        {"level0.zun", "folders.wav", "Folder "},
        {"tables.zun", "tables.wav", "Function Table 1: 16777216 table entries need 128.0 MB;"},
        {"string.zun", "string.wav", "Karplus/Strong Plucked String Sound: 220499999 samples of string need 1.6 GB;"},
        {"delay.zun", "delay.wav", "Reverb / Effects: "},
    };
}

}  // namespace hostile
