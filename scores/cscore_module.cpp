#include "scores/cscore_module.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/synth_run.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/runtime.h"
#include "scores/file_name_line.h"
#include "scores/score_file.h"

// Data sheet: the eight instrument inputs; the one file line, CSCO, is
// irregular (a bare file name and two unused numbers) and written by hand.
namespace {
const FieldSpec cscoreFields[] = {
    {Member<&CScoreModule::fileName>(), nullptr, nullptr},
    {Member<&CScoreModule::number1>(), nullptr, nullptr},
    {Member<&CScoreModule::number2>(), nullptr, nullptr},
};
const FileChooser scoreChooser = {"Score Files (*.sco)|*.sco|All Files (*.*)|*.*||", "sco", false, true};
const SettingSpec cscoreSettings[] = {
    FileSetting(Member<&CScoreModule::fileName>(), "File:", scoreChooser),
};
const SettingsForm cscoreForm = {"CSound Score File", 232, 55, nullptr, nullptr, cscoreSettings,
                                 CountOf(cscoreSettings)};
}  // namespace

const KindSheet CScoreModule::sheet = {ScoreModule::instrumentInputs, kInstrumentCount, cscoreFields,
                                       CountOf(cscoreFields),         nullptr,          -1,
                                       &cscoreForm};

namespace {
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The decimal number at p (sign, digits, point, exponent); 0.0 for text that
// is not one, or whose value a double cannot hold. Words such as "inf" or
// "nan" are not numbers here: a start time must stay comparable.
double ReadNumber(const char* p) {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* first = p;
    int digits = 0;
    while (IsDigit(*p)) p++, digits++;
    if (*p == '.') {
        p++;
        while (IsDigit(*p)) p++, digits++;
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') e++;
        if (IsDigit(*e)) {
            while (IsDigit(*e)) e++;
            p = e;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(first, p, value, std::chars_format::general);
    if (result.ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

const char* SkipToLineEnd(const char* p) {
    while (!IsLineEnd(*p)) p++;
    return p;
}

// The statement up to its line end, at most `limit` characters, for messages.
int StatementLength(const char* statement, int limit) {
    int n = 0;
    while (n < limit && !IsLineEnd(statement[n])) n++;
    return n;
}

// 1 for the first line; line ends are CR LF, LF or a lone CR.
int LineNumber(const char* text, const char* at) {
    int line = 1;
    for (const char* p = text; p < at; p++)
        if (*p == '\n' || (*p == '\r' && p[1] != '\n')) line++;
    return line;
}
}  // namespace

const char* ScoreModule::ParseField(const char* p, int field, double* value, int* found, double* carry) {
    // Form feeds and vertical tabs separate fields like spaces; a number
    // reader would otherwise stop on them without moving.
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') p++;
    if (IsLineEnd(*p)) {
        *found = 0;
        return p;  // the line end is consumed later as white space
    }
    auto carried = [carry](int f) { return (f >= 0 && f < kCarryFields) ? carry[f] : 0.0; };
    double v;
    if (*p == '+' && field == 2) {
        v = carried(2) + carried(3);  // the previous note's start plus its duration
        p++;
    } else if (*p == '.' && !IsDigit(p[1])) {
        v = carried(field);
        p++;
    } else {
        v = ReadNumber(p);
        while (*p && !IsSpace(*p)) p++;
    }
    // Fields past the memory are kept by the note but never carried.
    if (field >= 0 && field < kCarryFields) carry[field] = v;
    *value = v;
    *found = 1;
    return p;
}

CScoreModule::CScoreModule(Patch* patch, int16_t x, int16_t y) : ScoreModule(kCScore, patch, x, y) {
    DeclareKind(sheet);
}

void CScoreModule::SetFileName(const char* name) { CopyText(fileName, sizeof fileName, name ? name : ""); }

const char* CScoreModule::GetLabel() { return fileName; }

void CScoreModule::SaveLines(PatchArchive& ar) {
    ScoreModule::SaveLines(ar);
    SaveFileNameLine(ar, "CSCO", fileName);
}

void CScoreModule::LoadParams(PatchArchive& ar) {
    LoadFileNameLine(ar, "CSCO", fileName, sizeof fileName, &number1, &number2);
}

void CScoreModule::BuildNotes(SynthModule*) {
    char* text = ReadScoreFile(fileName, Session());
    if (!text) {
        ReportError("Can't open score file");
        AbortRun();
        return;
    }
    ReadScore(text);
    DisposePtr(text);
}

void CScoreModule::ReadScore(const char* text) {
    ScoreSection* section = NewSection();  // tempo 60: a second per beat
    if (!section) return;
    const char* p = text;
    // A byte-order mark that some editors put before the first line.
    if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (*p && Running()) {
        char c = *p;
        if (IsSpace(c)) {
            p++;
            continue;
        }
        switch (c) {
            case ';':
            case '#':
            case 'f':  // function tables belong to another program
                p = SkipToLineEnd(p);
                break;
            case 't':
                p = ReadTempo(section, text, p);
                break;
            case 'i':
                p = ReadNote(section, text, p);
                break;
            case 's': {
                section = NewSection();
                if (!section) return;
                p = SkipToLineEnd(p);
                break;
            }
            case 'e':
                return;
            default:
                ReportError("Invalid line in score: %.20s", p);
                AbortRun();
                return;
        }
    }
}

const char* CScoreModule::ReadTempo(ScoreSection* section, const char* text, const char* statement) {
    double beat = 0.0, tempo = 0.0;
    int haveBeat = 0, haveTempo = 0;
    const char* p = ParseField(statement + 1, 1, &beat, &haveBeat, Run().scoreCarry);
    p = ParseField(p, 2, &tempo, &haveTempo, Run().scoreCarry);
    if (!haveBeat || !haveTempo || tempo == 0.0 || std::isnan(tempo)) {
        // Seconds per beat would be infinite or no number. A negative tempo
        // is taken: it runs the beats backwards from the base beat, and the
        // notes it puts before 0 or gives a negative length make no sound.
        ReportError("Invalid tempo in score line %d: %.*s", LineNumber(text, statement),
                    StatementLength(statement, 40), statement);
        AbortRun();
        return SkipToLineEnd(p);
    }
    section->tempoBaseSeconds = (beat - section->tempoBaseBeat) * section->secondsPerBeat + section->tempoBaseSeconds;
    section->tempoBaseBeat = beat;
    section->secondsPerBeat = 60.0 / tempo;
    return SkipToLineEnd(p);
}

const char* CScoreModule::ReadNote(ScoreSection* section, const char* text, const char* statement) {
    double p123[3] = {};
    int found = 1;
    const char* p = statement + 1;
    for (int field = 1; field <= 3 && found; field++) p = ParseField(p, field, &p123[field - 1], &found, Run().scoreCarry);
    if (!found) {
        LogPrint("Score line %d: a note needs p1, p2 and p3; dropped: %.*s\n", LineNumber(text, statement),
                 StatementLength(statement, 40), statement);
        return p;
    }
    std::vector<double> more;
    for (int field = 4;; field++) {
        double value = 0.0;
        p = ParseField(p, field, &value, &found, Run().scoreCarry);
        if (!found) break;
        more.push_back(value);
    }
    ScoreNote* note = AddNote(section, 0, InstrumentNumber(p123[0]), p123[1], p123[2], int32_t(more.size()));
    if (note && !more.empty()) std::memcpy(note->PFields(), more.data(), sizeof(double) * more.size());
    return p;
}
