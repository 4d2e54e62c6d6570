/*
 * Builds every help page once: fixed HTML for the window and patch pages, two pages read from
 * Markdown through HelpDocPage, a contents page, and one page per module kind generated from the
 * kind data of zun/document.h (names, input slots and settings form). Pages link to each other
 * with topic:N hrefs, N being the topic a page is registered under. HelpPages caches the list on
 * first use; HelpPageFor picks a page by topic and falls back to the first one, the contents.
 */
#include "ui/app/help_pages.h"

#include "zun/document.h"
#include "ui/app/help_docs.h"
#include "ui/patch/patch_view.h"

namespace {
// What each module kind does, by type code, in the user's words.
const char* const kKindText[] = {
    // Output
    "Every patch has exactly one Output module: synthesis pulls each sample from it. It adds up the signals "
    "linked into it and sends the sum to memory or to a sound file. Its settings say how long the sound is, "
    "how many samples per second it has, and where it goes (memory, a WAVE file or an AIFF file, with the "
    "file's name). Samples are limited to -1 ... 1 and stored with 16 bits.",
    // Oscillator
    "The basic source of periodic sound. Choose a waveform (sine, sawtooth, square, triangle, a band-limited "
    "square, or your own expression of the phase <i>t</i>) and give the frequency, amplitude and start phase "
    "as expressions. Frequency or amplitude modulation is written into those expressions using the names of "
    "the inputs, for example <code>440 + 100*fm</code>.",
    // Envelope Generator
    "A control signal of four straight segments: attack, decay, sustain and release. The segment times are "
    "fractions of a duration, which is itself an expression; inside an instrument the duration is usually the "
    "note's length (<code>p3</code>). Link it into an Amplifier's control input to shape a tone.",
    // Mixer
    "Outputs the average of all the signals linked into it. It has no settings.",
    // 2nd-Order Filter
    "A general two-pole, two-zero filter whose five coefficients you give as expressions. The signal to "
    "filter is linked into its first input; the other inputs can be named in the coefficient expressions.",
    // Butterworth Filter
    "A second-order Butterworth low-pass, high-pass, band-pass or band-reject filter. Frequency and "
    "bandwidth are expressions, so the filter can be swept while it plays.",
    // Smoother
    "Softens a signal by averaging each sample with the one before. It has no settings.",
    // Noise Generator
    "White noise between 0 and 1, repeatable from a fixed seed or different on every run.",
    // Reverb / Effects
    "An echo: the signal plus a delayed copy of either its input (a single echo) or its own output (echoes "
    "that repeat and fade). The delay time and both gains are expressions.",
    // Threshhold Unit
    "Compares its input with a cutoff and outputs one of two values, depending on which side of the cutoff "
    "the input lies.",
    // Sample and Hold
    "Takes a sample of its signal input whenever its trigger input rises, and holds it until the next rise. "
    "It has no settings.",
    // Amplifier
    "Multiplies its input by a gain and adds an offset; both are expressions, so the gain can follow an "
    "envelope linked into the control input (<code>0.8 * ctl</code>).",
    // Inverter
    "Turns its input upside down (outputs minus the input). It has no settings.",
    // Expression
    "Outputs the value of one expression on every sample. With its sixteen inputs it serves as a free-form "
    "mixer, waveshaper or control source.",
    // Folder
    "Stands for a whole patch kept in another patch file. The Folder loads it at the start of every run and "
    "outputs what its Output module produces; the Folder's inputs reach the inner patch through Folder Input "
    "modules.",
    // Random Score
    "A score that writes itself: at the start of every run it makes a number of notes from expressions, "
    "usually drawing on the random variable <code>?</code>, and plays them through the instruments linked into "
    "its inputs <i>i1</i> ... <i>i8</i>.",
    // CSound Score
    "Plays a score file in the CSound score format through the instruments linked into its inputs "
    "<i>i1</i> ... <i>i8</i>: every note gets its own copy of the instrument, which reads the note's "
    "p-fields. The file is read again at every run, so edits take effect at once. See the score format page.",
    // Folder Input
    "Placed inside a patch used by a Folder: outputs what arrives at one of the Folder's inputs, or its own "
    "default expression when there is no Folder or nothing is linked there.",
    // Score Parameter
    "Placed inside an instrument: takes one p-field of the note being played, or its own default "
    "expression when the instrument is not played by a score.",
    // Function Table
    "Computes a table of an expression over 0 ... 1 once per run and registers it under a table number, "
    "where the expression functions <code>ftab</code>, <code>ftabi</code> and their relatives read it.",
    // Sample File
    "Plays a 16-bit WAVE sound file, at a speed given by a time-scale expression.",
    // Karplus/Strong Plucked String Sound
    "A plucked string (or, in two variants, a drum-like sound) made by the Karplus-Strong method: a short "
    "delay loop filled with a burst of noise. Frequency, duration, amplitude and decay are expressions.",
    // Olvane's Maraca Simulation
    "A shaken maraca: beans colliding in a gourd, modelled as random collisions that excite a resonance. "
    "Every run, or every note of an instrument, makes one shake.",
    // Hammer Bank
    "A polyphonic hammered instrument of 128 keys, like a piano. Each key has its own envelope and either "
    "a waveform expression or a copy of an instrument; Hammer Actuators strike and damp the keys.",
    // Hammer Actuator
    "Strikes or damps one key of a Hammer Bank, found by its bank number, when its trigger expression "
    "becomes positive. It usually sits in an instrument that a score plays.",
    // Global Variable Assignment
    "Stores the value of an expression into one of the 256 global variables, where any expression of the "
    "patch can read it as <code>g0</code> ... <code>g255</code>. Its own output is always 0.",
};

// Converts UTF-8 text to a QString and escapes it, so a name holding < or & shows as written
// instead of being read as markup.
QString Escaped(const char* text) { return QString::fromUtf8(text).toHtmlEscaped(); }

// Builds one list item per setting a user can change, and returns an empty string when none
// qualifies, which KindPage takes to mean the kind has no settings. Static fields and fields with
// a null or empty label are skipped, since neither has a name to list.
QString SettingsList(const zun::SettingsForm& form) {
    QString items;
    for (const zun::SettingField& s : form.fields) {
        if (s.kind == zun::SettingField::kStatic || !s.label || !*s.label) continue;
        QString label = Escaped(s.label).remove(QLatin1Char('&'));
        // The item adds its own colon: a label "Frequency:" becomes "<b>Frequency</b>: a number".
        if (label.endsWith(QLatin1Char(':'))) label.chop(1);
        QString what;
        // Radio and list fields both list their choice labels; check and file fields get fixed
        // wording; number and integer fields give a range only when ranged is set. Any other kind
        // says "an expression" or "text" according to its expression flag.
        switch (s.kind) {
        case zun::SettingField::kRadio:
        case zun::SettingField::kList: {
            QStringList choices;
            for (int c = 0; c < s.choiceCount; c++) choices << Escaped(s.choices[c].label).remove(QLatin1Char('&'));
            what = QStringLiteral("one of: ") + choices.join(QStringLiteral(", "));
            break;
        }
        case zun::SettingField::kCheck:
            what = QStringLiteral("on or off");
            break;
        case zun::SettingField::kFile:
            what = QStringLiteral("a file name (Change File... chooses one)");
            break;
        case zun::SettingField::kNumber:
        case zun::SettingField::kInteger:
            // With minValue 0 and maxValue 1 this gives "a number from 0 to 1".
            what = s.ranged ? QStringLiteral("a number from %1 to %2").arg(s.minValue).arg(s.maxValue)
                            : QStringLiteral("a number");
            break;
        default:
            what = s.expression ? QStringLiteral("an expression") : QStringLiteral("text");
        }
        items += QStringLiteral("<li><b>%1</b>: %2</li>").arg(label, what);
    }
    return items;
}

// Assembles a kind's page: long name, short name and description, then its inputs and settings.
// kKindText is indexed straight by typeCode, so its entries must stay in type-code order, one for
// each kind from 0 to KindCount() - 1.
QString KindPage(int typeCode) {
    QString html = QStringLiteral("<h2>%1</h2><p><i>%2</i> modules.</p><p>%3</p>")
                       .arg(Escaped(zun::KindLongName(typeCode)), Escaped(zun::KindShortName(typeCode)),
                            QString::fromUtf8(kKindText[typeCode]));
    // A kind that does not compute gets only its description and the note that it is silent, with
    // no inputs or settings sections.
    if (!zun::KindComputes(typeCode)) {
        html += QStringLiteral(
            "<p>This version of Zun keeps modules of this kind in the patches it opens and saves, but does not "
            "compute their sound yet: they are silent.</p>");
        return html;
    }
    html += QStringLiteral("<h3>Inputs</h3>");
    // The kind's input slots; each is listed with the short name that expressions use to read it.
    const std::vector<zun::Slot> inputs = zun::KindSlots(typeCode);
    if (inputs.empty()) {
        html += QStringLiteral("<p>None.</p>");
    } else {
        html += QStringLiteral("<ul>");
        for (const zun::Slot& slot : inputs)
            html += QStringLiteral("<li><b>%1</b> (<code>%2</code>)</li>")
                        .arg(Escaped(slot.longName), Escaped(slot.shortName));
        html += QStringLiteral(
            "</ul><p>Expressions of the module read what is linked into an input by its short name.</p>");
    }
    html += QStringLiteral("<h3>Settings</h3>");
    zun::SettingsForm form;
    // SettingsList is called only when KindForm returns true; otherwise settings stays empty and
    // the page says there is nothing to edit.
    const QString settings = zun::KindForm(typeCode, &form) ? SettingsList(form) : QString();
    if (settings.isEmpty())
        html += QStringLiteral("<p>None: double-clicking the module opens nothing.</p>");
    else
        html += QStringLiteral("<p>Double-click the module to change them.</p><ul>") + settings +
                QStringLiteral("</ul>");
    return html;
}

// Fixed HTML whose links carry topic numbers written out in the text, so each must agree with the
// topic its page is registered under in BuildPages.
const char* kWindowPage = R"(<h2>The Zun window</h2>
<p>The window has three panes, one above the other:</p>
<ul>
<li>the <a href="topic:98336">patch</a>: the modules of the patch and the links between them;</li>
<li>the <b>waveform</b> of the last sound synthesized;</li>
<li>the <b>log</b>, where Zun reports what it does and what went wrong.</li>
</ul>
<p>Click a pane to make it the active one; F6 and Shift+F6 move between them. Some commands work on one
pane only: Copy copies the text selected in the log, Print prints the patch.</p>
<h3>Making sound</h3>
<p><b>Synth &gt; Synthesize</b> (F5) computes the patch sample by sample, for as long as the Output module
says, into memory or into a sound file. The waveform fills from the left while it runs and the window
stays usable; <b>Synth &gt; Abort Synth</b> stops the run and keeps what was computed.
<b>Synth &gt; Play</b> (F7) plays the sound. With <b>Options &gt; Listen during Synth</b> the sound is played
while it is being computed.</p>
<h3>The waveform</h3>
<p>Click the graph to zoom in around the pointer; with the Zoom Out button chosen a click zooms out. A right
click always zooms out, a right double-click shows the whole sound. The arrow keys Left and Right scroll.
The Graph with Dots and Graph with Lines buttons choose how samples are drawn.</p>
<h3>Files</h3>
<p>Patches are saved as <code>.zun</code> files. <b>File &gt; Open</b> opens one; you can also drop a patch
file on the window, or name it when starting Zun: <code>zun examples/envelope.zun</code>. The four files
used last are listed in the File menu.</p>
<p>See also: <a href="topic:3">the expression language</a>, <a href="topic:4">the score format</a>.</p>)";

// The %1 at its end is the only placeholder; BuildPages fills it with the list of module kinds
// through QString::arg.
const char* kViewPage = R"(<h2>The patch</h2>
<p>The top pane shows the patch: every module as a box, and a line for every link from one module's output
into another module's input. The Output module is where the sound leaves the patch; everything that
should be heard must be linked into it, directly or through other modules.</p>
<p><img src="zun:patch-gestures.png" width="560"></p>
<h3>Editing with the mouse</h3>
<ol>
<li><b>Add a module:</b> drag a kind from the palette across the top into the patch. Dropped back on the
palette it is gone again.</li>
<li><b>Link:</b> point at the small arrow on a module's right edge (it lights up), press and drag to the
module it should feed. While you drag, the target shows its inputs down its left edge and the input the
link will feed is named next to the pointer.</li>
<li><b>Re-route:</b> press on a link's line and drag it to another module; dropped on empty space the
link is gone.</li>
<li><b>The link menu:</b> right-click a link's line to delete it or choose which input it feeds.</li>
<li><b>Move</b> a module by dragging its body; <b>delete</b> it by dragging it onto the palette or with
Delete. Double-click a module to change its settings.</li>
</ol>
<h3>Keys and views</h3>
<ul>
<li>Tab and Shift+Tab select the next or previous module, Enter opens its settings, the arrow keys move it
(Shift: further), Delete deletes it.</li>
<li>Ctrl+wheel, Ctrl++ and Ctrl+- zoom the patch, Ctrl+0 fits it in the pane; the wheel scrolls, and
dragging with the middle button moves the patch along. Zooming changes no module's place in the file.</li>
<li>Point at a module to see its kind in the status bar; press F1 there for the page about that kind.</li>
</ul>
<p>Module kinds:</p>
%1)";

// Builds the list in one pass. The kinds list is made once and used twice, in the contents page
// and in the patch page; the two Markdown pages are read from disk here, so with the result cached
// by HelpPages, later edits to those files are not seen until the program starts again.
std::vector<HelpPage> BuildPages() {
    std::vector<HelpPage> pages;
    QString contents = QStringLiteral("<h2>Zun Help</h2><p>Zun is a modular software sound synthesizer.</p><ul>");
    contents += QStringLiteral("<li><a href=\"topic:%1\">The Zun window</a></li>").arg(kWindowTopic);
    contents += QStringLiteral("<li><a href=\"topic:%1\">The patch</a></li>").arg(PatchView::kViewTopic);
    contents += QStringLiteral("<li><a href=\"topic:%1\">The expression language</a></li>").arg(kExpressionsTopic);
    contents += QStringLiteral("<li><a href=\"topic:%1\">The score format</a></li></ul>").arg(kScoresTopic);
    QString kinds = QStringLiteral("<ul>");
    // Kind k gets topic kKindTopicBase + k, the same number its own page is pushed under in the
    // loop below, so every link in this list has a page to reach.
    for (int k = 0; k < zun::KindCount(); k++)
        kinds += QStringLiteral("<li><a href=\"topic:%1\">%2</a></li>")
                     .arg(PatchView::kKindTopicBase + k)
                     .arg(Escaped(zun::KindLongName(k)));
    kinds += QStringLiteral("</ul>");
    contents += QStringLiteral("<h3>Module kinds</h3>") + kinds;

    // The contents page must stay first: HelpPageFor returns the front page for any topic it does
    // not know.
    pages.push_back({kContentsTopic, QStringLiteral("Contents"), contents});
    pages.push_back({kWindowTopic, QStringLiteral("The Zun window"), QString::fromUtf8(kWindowPage)});
    pages.push_back({PatchView::kViewTopic, QStringLiteral("The patch"), QString::fromUtf8(kViewPage).arg(kinds)});
    // Written once in docs/, shown here and read on the web alike.
    pages.push_back({kExpressionsTopic, QStringLiteral("The expression language"), HelpDocPage("expressions")});
    pages.push_back({kScoresTopic, QStringLiteral("The score format"), HelpDocPage("scores")});
    for (int k = 0; k < zun::KindCount(); k++)
        pages.push_back({PatchView::kKindTopicBase + k, QString::fromUtf8(zun::KindLongName(k)), KindPage(k)});
    return pages;
}
}  // namespace

// Built on the first call only; every later call returns the same vector.
const std::vector<HelpPage>& HelpPages() {
    static const std::vector<HelpPage> pages = BuildPages();
    return pages;
}

// A linear scan by topic number. An unknown topic gets the contents page; front() always has a
// page to return, since BuildPages pushes at least the five fixed pages.
const HelpPage& HelpPageFor(int topic) {
    for (const HelpPage& page : HelpPages())
        if (page.topic == topic) return page;
    return HelpPages().front();
}
