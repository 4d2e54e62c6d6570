#include "scores/rscore_module.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/patch_archive.h"
#include "engine/runtime.h"

namespace {
// p-field k (from 0) of a Random Score, as a sheet row binds a member.
template <int k>
constexpr MemberRef PField() {
    MemberRef r;
    r.type = MemberRef::kExpr;
    r.address = [](SynthModule& m) -> void* { return &static_cast<RScoreModule&>(m).pfields[k]; };
    return r;
}

// Every line is irregular (a count of p-field lines, numbered keywords), so
// all are written and read by hand; the rows give the defaults and copying.
const FieldSpec rscoreFields[] = {
    {Member<&RScoreModule::eventCount>(), nullptr, "p3 + 1"},
    {PField<0>(), nullptr, "1"},
    {PField<1>(), nullptr, "?*(p3-1)"},
    {PField<2>(), nullptr, "0.5+?*0.5"},
    {PField<3>(), nullptr, "0.25 + ?*0.25"},
    {PField<4>(), nullptr, "55*2**(?*4.0)"},
    {PField<5>(), nullptr, "0"},
    {PField<6>(), nullptr, "0"},
    {PField<7>(), nullptr, "0"},
    {PField<8>(), nullptr, "0"},
    {PField<9>(), nullptr, "0"},
    {PField<10>(), nullptr, "0"},
    {PField<11>(), nullptr, "0"},
    {PField<12>(), nullptr, "0"},
    {PField<13>(), nullptr, "0"},
    {PField<14>(), nullptr, "0"},
    {PField<15>(), nullptr, "0"},
};

// The count and p1 to p10 down the left column, p11 to p16 on the right
// beside p4 to p9.
const SettingSpec rscoreSettings[] = {
    TextSetting(Member<&RScoreModule::eventCount>(), "# Events"),
    TextSetting(PField<0>(), "p1 (instrument#)"),
    TextSetting(PField<1>(), "p2 (start time)"),
    TextSetting(PField<2>(), "p3 (duration)"),
    TextSetting(PField<3>(), "p4"),
    TextSetting(PField<4>(), "p5"),
    TextSetting(PField<5>(), "p6"),
    TextSetting(PField<6>(), "p7"),
    TextSetting(PField<7>(), "p8"),
    TextSetting(PField<8>(), "p9"),
    TextSetting(PField<9>(), "p10"),
    InColumn(TextSetting(PField<10>(), "p11"), 1, 4),
    InColumn(TextSetting(PField<11>(), "p12"), 1),
    InColumn(TextSetting(PField<12>(), "p13"), 1),
    InColumn(TextSetting(PField<13>(), "p14"), 1),
    InColumn(TextSetting(PField<14>(), "p15"), 1),
    InColumn(TextSetting(PField<15>(), "p16"), 1),
};
const SettingsForm rscoreForm = {"Random Event Generator", 186, 191, nullptr, nullptr, rscoreSettings,
                                 CountOf(rscoreSettings)};

// The number of events for a count's value: truncated toward zero, none for
// a count of 0 or less (or no number), at most kMaxEvents.
int32_t EventsFor(double count, const char* moduleName) {
    if (!(count >= 1.0)) return 0;
    if (count > double(RScoreModule::kMaxEvents)) {
        LogPrint("%s: %.0f events asked for; the first %d are generated\n", moduleName, count,
                 RScoreModule::kMaxEvents);
        return RScoreModule::kMaxEvents;
    }
    return int32_t(count);
}
}  // namespace

// The expression rows in row order (the count, then p1 to p16) are the start
// order too: the base evaluates them that way.
const KindSheet RScoreModule::sheet = {ScoreModule::instrumentInputs, kInstrumentCount, rscoreFields,
                                       CountOf(rscoreFields),         nullptr,          -1,
                                       &rscoreForm};

RScoreModule::RScoreModule(Patch* patch, int16_t x, int16_t y) : ScoreModule(kRScore, patch, x, y) {
    DeclareKind(sheet);
}

int RScoreModule::SignificantPFields() const {
    for (int k = kRandomPFields; k >= 1; k--)
        if (std::strcmp(pfields[k - 1].text, "0") != 0) return k;
    return 0;
}

void RScoreModule::BuildNotes(SynthModule* from) {
    // Every evaluation of a text with "?" draws from the shared generator,
    // so this order of evaluations is part of the score: the start-mode pass
    // over the count and p1 .. p16, the count again, then per event p1, p2,
    // p3 and p4 .. p16 (all of them, whether the notes carry them or not).
    PrimeParams(from);
    ScoreSection* section = NewSection();
    if (!section) return;
    int32_t events = EventsFor(EvalParam(eventCount, from, true), name);
    // No event lasts beyond its context: the run, or the note playing this
    // score.
    double limit = from ? from->GetPField(3) : 0.0;
    int m = SignificantPFields();
    double p[kRandomPFields];
    for (int32_t i = 0; i < events; i++) {
        noteTime = i;
        eventIndex = i;
        p[0] = EvalParam(pfields[0], from, true);
        p[1] = EvalParam(pfields[1], from, true);
        p[2] = EvalParam(pfields[2], from, true);
        if (p[1] + p[2] > limit) p[2] = limit - p[1];
        for (int k = 3; k < kRandomPFields; k++) p[k] = EvalParam(pfields[k], from, true);
        ScoreNote* note = AddNote(section, 0, InstrumentNumber(p[0]), p[1], p[2], m - 3);
        if (!note) return;  // out of memory: reported, and the run stopped
        for (int k = 3; k < m; k++) note->PFields()[k - 3] = p[k];
    }
}

void RScoreModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    int m = SignificantPFields();
    WriteLine(ar, "RSCO %d\r", m);
    WriteLine(ar, "RSCON %s\r", eventCount.text);
    for (int k = 1; k <= m; k++) WriteLine(ar, "RSCO%d %s\r", k, pfields[k - 1].text);
}

void RScoreModule::LoadParams(PatchArchive& ar) {
    // "RSCO" also begins the RSCON and RSCOk lines: only the RSCO line itself
    // (or its older form RSCO#) begins this module's lines.
    char line[kLineBufferSize];
    if (!NextLineIsKeyword(ar, "RSCO") || !ReadKeywordLine(ar, "RSCO", line)) return;
    int announced = 0;
    if (line[4] == '#') {
        // The older form: "RSCO# count", then the eight lines RSCO1 .. RSCO8.
        SetParamText(eventCount, std::strlen(line) > 6 ? line + 6 : "");
        announced = 8;
    } else {
        if (std::sscanf(line, "RSCO %d", &announced) != 1 || announced < 0) announced = 0;
        ReadParamLine(ar, "RSCON", eventCount);
    }
    int kept = announced < kRandomPFields ? announced : kRandomPFields;
    char keyword[16];
    for (int k = 1; k <= announced; k++) {
        std::snprintf(keyword, sizeof keyword, "RSCO%d", k);
        // A numbered keyword is a prefix of longer ones (RSCO1 of RSCO12):
        // only its own line is taken.
        if (!NextLineIsKeyword(ar, keyword)) {
            if (k > kept) break;  // no more of the lines beyond 16
            continue;
        }
        if (k <= kept) {
            ReadParamLine(ar, keyword, pfields[k - 1]);
        } else {
            ReadKeywordLine(ar, keyword, line);
        }
    }
    if (announced > kRandomPFields)
        LogPrint("%s: the file announces %d p-field lines; a Random Score holds %d, the rest are dropped\n", name,
                 announced, kRandomPFields);
    for (int k = kept + 1; k <= kRandomPFields; k++) SetParamText(pfields[k - 1], "0");
}
