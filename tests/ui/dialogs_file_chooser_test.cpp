// The "Change File..." choosers: how each is set up, the name a chosen path
// is stored as, a cancelled chooser, and the other fields keeping what was
// typed while the chooser was open.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "engine/module_types.h"
#include "tests/ui/dialogs_test_support.h"
#include "ui/dialogs/file_chooser.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"

using dialogs_test::ControlIndex;
using dialogs_test::ModalWatcher;
using dialogs_test::OneModule;

namespace {

// One row per kind with a "File:" control: the accept mode, default suffix and filter list the
// dialog built from its chooser must have.
struct ChooserCase {
    int32_t code;
    QFileDialog::AcceptMode mode;
    const char* defaultSuffix;
    std::vector<std::string> filters;
};

// gtest prints each case by this, so a failing case is named by its kind's short name, not dumped
// as raw bytes.
void PrintTo(const ChooserCase& c, std::ostream* os) { *os << ModuleShortName(c.code); }

// Filters are compared as whole ordered vectors, so their order here is part of what is checked;
// only the Output kind saves, and it has no default suffix.
const ChooserCase chooserCases[] = {
    {kCScore, QFileDialog::AcceptOpen, "sco", {"Score Files (*.sco)", "All Files (*)"}},
    {kFolder, QFileDialog::AcceptOpen, "zun", {"Zun Files (*.zun *.syn)", "All Files (*)"}},
    {kSample, QFileDialog::AcceptOpen, "wav", {"Wave Files (*.wav)", "AIFF Files (*.aif *.aiff)", "All Files (*)"}},
    {kOut, QFileDialog::AcceptSave, "", {"Wave Files (*.wav)", "AIFF Files (*.aif *.aiff)", "All Files (*)"}},
};

class ChooserSetUp : public ::testing::TestWithParam<ChooserCase> {};

// The chooser is taken from the form's "File:" setting and turned into a dialog with "take.wav" as
// the current name and an empty document path.
TEST_P(ChooserSetUp, FollowsTheKindsChooser) {
    const ChooserCase& c = GetParam();
    OneModule one(c.code);
    ASSERT_TRUE(one.built) << "every kind is built";
    const int control = ControlIndex(*one.Form(), "File:");
    ASSERT_GE(control, 0);
    const FileChooser* chooser = one.Form()->settings[control].chooser;
    ASSERT_NE(chooser, nullptr);
    auto dialog = MakeFileDialog(nullptr, *chooser, "take.wav", "");
    EXPECT_EQ(dialog->acceptMode(), c.mode);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);  // a new name may be given
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), c.defaultSuffix);
    std::vector<std::string> filters;
    for (const QString& f : dialog->nameFilters()) filters.push_back(f.toStdString());
    EXPECT_EQ(filters, c.filters);
    // The option is expected on every chooser, the open ones too.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
}

INSTANTIATE_TEST_SUITE_P(FourChoosers, ChooserSetUp, ::testing::ValuesIn(chooserCases));

// The name kept for a chosen path.
struct NameCase {
    int32_t code;
    // An empty path stands for an untitled document, which has no folder to be relative to.
    const char* documentPath;
    const char* chosen;
    const char* stored;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ModuleShortName(c.code) << " " << c.documentPath << " " << c.chosen;
}

// A chosen path is shortened only when it lies inside the document's folder by whole folder names:
// "songsbook" begins with the text "songs" but is another folder, and "Songs" differs in case, so
// both stay full; an untitled document and the Output kind keep the full path.
const NameCase nameCases[] = {
    {kCScore, "/home/ann/songs/tune.zun", "/home/ann/songs/tune.sco", "tune.sco"},            // the document's folder
    {kCScore, "/home/ann/songs/tune.zun", "/home/ann/songs/scores/a.sco", "scores/a.sco"},    // a subfolder
    {kCScore, "/home/ann/songs/tune.zun", "/home/ann/other/a.sco", "/home/ann/other/a.sco"},  // elsewhere
    {kCScore, "/home/ann/songs/tune.zun", "/home/ann/songsbook/a.sco", "/home/ann/songsbook/a.sco"},
    {kCScore, "/home/ann/songs/tune.zun", "/home/ann/Songs/a.sco", "/home/ann/Songs/a.sco"},  // case counts
    {kCScore, "", "/home/ann/songs/tune.sco", "/home/ann/songs/tune.sco"},                    // untitled
    {kFolder, "/home/ann/songs/tune.zun", "/home/ann/songs/parts/drum.zun", "parts/drum.zun"},
    {kSample, "/home/ann/songs/tune.zun", "/home/ann/songs/hit.wav", "hit.wav"},
    {kSample, "", "/home/ann/songs/hit.wav", "/home/ann/songs/hit.wav"},
    {kOut, "/home/ann/songs/tune.zun", "/home/ann/songs/tune.wav", "/home/ann/songs/tune.wav"},  // always full
};

class ChosenName : public ::testing::TestWithParam<NameCase> {};

// The picker is replaced by a lambda, so no real file dialog opens: clicking Change File calls it
// with the field's current text, recorded in `offered`, and the returned path is stored into the
// dialog's values by the kind's rule.
TEST_P(ChosenName, IsStoredRelativeToTheDocumentWhereTheKindSaysSo) {
    const NameCase& c = GetParam();
    OneModule one(c.code);
    ASSERT_TRUE(one.built) << "every kind is built";
    const int control = ControlIndex(*one.Form(), "File:");
    SettingsDialog dialog(one.PublicForm(), ReadSettings(*one.module), &one.doc, one.module, c.documentPath);
    QString offered;
    dialog.SetFilePicker([&](const FileChooser&, const QString& current) {
        offered = current;
        return QString(c.chosen);
    });
    // A known value is put in first so the test can see that the picker is offered the field's
    // text, not the module's stored one.
    dialog.SetValue(control, "before.name");
    dialog.ChangeFileButton(control)->click();
    EXPECT_EQ(offered, "before.name");
    EXPECT_EQ(dialog.Values()[size_t(control)], c.stored);
}

INSTANTIATE_TEST_SUITE_P(Paths, ChosenName, ::testing::ValuesIn(nameCases));

TEST(ChosenName, ACancelledChooserLeavesTheName) {
    OneModule one(kCScore);
    const int control = ControlIndex(*one.Form(), "File:");
    SettingsDialog dialog(one.PublicForm(), ReadSettings(*one.module), &one.doc, one.module, "/home/ann/tune.zun");
    dialog.SetValue(control, "kept.sco");
    // A picker that returns an empty string is a cancelled chooser; the field must keep
    // "kept.sco".
    dialog.SetFilePicker([](const FileChooser&, const QString&) { return QString(); });
    dialog.ChangeFileButton(control)->click();
    EXPECT_EQ(dialog.Values()[size_t(control)], "kept.sco");
}

TEST(ChosenName, OutputSettingsKeepWhatWasTypedBeforeTheChooser) {
    OneModule one(kOut);
    const SettingsForm& form = *one.Form();
    const int duration = ControlIndex(form, "Duration"), rate = ControlIndex(form, "Rate"),
              file = ControlIndex(form, "File:"), kind = ControlIndex(form, "Output To");
    // The watcher's callback acts on the dialog one.Edit() opens: it types the duration and rate,
    // picks output kind 2 and then chooses a file, and each typed field must still hold its text
    // after the chooser has run.
    ModalWatcher watcher([&](QWidget* w) {
        auto* dialog = qobject_cast<SettingsDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        auto* durationField = qobject_cast<QLineEdit*>(dialog->Field(duration));
        durationField->clear();
        QTest::keyClicks(durationField, "7.5");
        auto* rateField = qobject_cast<QLineEdit*>(dialog->Field(rate));
        rateField->clear();
        QTest::keyClicks(rateField, "44100");
        dialog->SetValue(kind, "2");
        dialog->SetFilePicker([](const FileChooser&, const QString&) { return QString("/tmp/take.wav"); });
        dialog->ChangeFileButton(file)->click();
        EXPECT_EQ(durationField->text(), "7.5");
        EXPECT_EQ(rateField->text(), "44100");
        // OK is clicked inside the callback; one.Edit() then returns 1, where the Cancel and
        // no-dialog tests below expect 2.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(one.Edit(), 1);
    const SettingValues values = ReadSettings(*one.module);
    EXPECT_EQ(values[size_t(duration)], "7.5");
    EXPECT_EQ(values[size_t(rate)], "44100");
    EXPECT_EQ(values[size_t(kind)], "2");
    EXPECT_EQ(values[size_t(file)], "/tmp/take.wav");
    // Clears the dialog runner, as the TearDown of the parameterised tests does, so later tests do
    // not inherit it.
    SetModuleDialogRunner(nullptr);
}

// A chosen file only changes the dialog's values; Cancel afterwards must leave the module's saved
// text byte for byte as before.
TEST(ChosenName, CancellingTheDialogAfterChoosingLeavesTheModule) {
    OneModule one(kCScore);
    const std::string before = one.Saved();
    ModalWatcher watcher([&](QWidget* w) {
        auto* dialog = qobject_cast<SettingsDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->SetFilePicker([](const FileChooser&, const QString&) { return QString("/tmp/other.sco"); });
        // Control 0 is the score kind's first setting, the one the FileDialog test below also
        // takes its chooser from.
        dialog->ChangeFileButton(0)->click();
        EXPECT_EQ(dialog->Values()[0], "/tmp/other.sco");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(one.Edit(), 2);
    EXPECT_EQ(one.Saved(), before);
    SetModuleDialogRunner(nullptr);
}

// The current name "scores/a.sco" is resolved against the folder of folder/tune.zun, so the dialog
// must open in folder/scores; that folder is created first so the dialog can enter it, and removed
// at the end.
TEST(FileDialog, StartsAtTheCurrentNameInTheDocumentsFolder) {
    OneModule one(kCScore);
    const FileChooser& chooser = *one.Form()->settings[0].chooser;
    const QString folder = QDir::tempPath() + "/zun-dialogs-test";
    QDir().mkpath(folder + "/scores");
    auto dialog = MakeFileDialog(nullptr, chooser, "scores/a.sco", folder + "/tune.zun");
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder + "/scores").absolutePath());
    QDir(folder).removeRecursively();
}

// The size and date columns of Qt's own dialog are wide enough to read
// ("34.5 KiB", not "34..."), in the choosers and in Open and Save As.
TEST(FileDialog, ShowsItsColumnsWhole) {
    // 35300 bytes is about 34.47 KiB, so the size column shows a value with a decimal, like the
    // "34.5 KiB" the column must show whole.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("a-sound-file-with-a-long-name.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(35300, 'x'));
    file.close();
    QFileDialog dialog(nullptr, QStringLiteral("Open"), folder.path());
    // Qt's own widget dialog is forced, not the platform's, so its tree view exists and can be
    // measured.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    ShowWholeFileColumns(dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeView* tree = nullptr;
    // The dialog holds more than one tree view; the last visible one is the detail view being
    // measured.
    for (QTreeView* t : dialog.findChildren<QTreeView*>())
        if (t->isVisible()) tree = t;
    ASSERT_NE(tree, nullptr);
    // The file list fills in asynchronously, so this waits up to 5000 ms for the file to appear,
    // then lets pending layout events run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) > 0; }, 5000));
    QApplication::processEvents();
    const QModelIndex row = tree->model()->index(0, 0, tree->rootIndex());
    // Column 0, the name, is skipped, as are hidden columns; every other column must be wider in
    // pixels than the text of the first row's cell in it.
    for (int column = 1; column < tree->header()->count(); column++) {
        if (tree->header()->isSectionHidden(column)) continue;
        const QString text = tree->model()->data(row.siblingAtColumn(column)).toString();
        EXPECT_GT(tree->header()->sectionSize(column), tree->fontMetrics().horizontalAdvance(text))
            << "column " << column << ": " << text.toStdString();
    }
    dialog.reject();
}

}  // namespace
