/*
 * Builds a modal dialog from an engine form. Each field becomes one Control (a line, a tall text,
 * radios, a list, a check box or fixed text) placed in a grid of columns, and consecutive fields
 * of one group are gathered in a box. Values go in and come out as strings, one for each field in
 * form order; radios and lists give indexes and check boxes give "1" or "0". Expression fields are
 * checked as the user types, and OK runs the form's own check. Build places every control before
 * setting any value, because setting a value already runs the expression check.
 */
#include "ui/dialogs/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/app/palette_colors.h"
#include "ui/dialogs/expression_check.h"
#include "ui/dialogs/file_chooser.h"
#include "ui/dialogs/text_limits.h"

namespace {
// Grid columns of one column of controls: label, field, and the text or
// button after the field.
constexpr int kGridColumnsPerColumn = 3;
// Radio buttons per row of a group.
constexpr int kRadiosPerRow = 3;
// Lines a tall expression field shows at least.
constexpr int kTallFieldLines = 3;

// Null text from the engine reads as "".
QString FromEngine(const char* text) { return QString::fromUtf8(text ? text : ""); }
QString FromEngine(const std::string& text) { return QString::fromStdString(text); }

// A null name never matches, so when an ungrouped field sits between two fields of the same group,
// the second part of that group gets a box of its own.
bool SameGroup(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

SettingsDialog::SettingsDialog(const zun::SettingsForm& form, const zun::SettingValues& values,
                               zun::Document* document, zun::Module* module, const QString& documentPath,
                               QWidget* parent)
    : QDialog(parent), form(form), document(document), module(module), documentPath(documentPath) {
    setWindowTitle(FromEngine(form.title));
    setModal(true);
    // ChangeFile chooses files only through this member, which by default runs the modal chooser
    // starting from the document's folder.
    filePicker = [this](const zun::FileChooser& chooser, const QString& currentName) {
        return ChooseFile(this, chooser, currentName, this->documentPath);
    };
    Build(values);
}

SettingsDialog::~SettingsDialog() = default;

// With an alphabet 364 pixels wide, baseX is 364 / 52 = 7; with a font 16 pixels high, 200 by 100
// units becomes 200 * 7 / 4 = 350 by 100 * 16 / 8 = 200 pixels.
QSize SettingsDialog::DialogUnits(int width, int height) const {
    // A dialog unit is a quarter of the font's average character width
    // across and an eighth of its height down.
    QFontMetricsF metrics(font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double baseX = metrics.horizontalAdvance(alphabet) / alphabet.size();
    const double baseY = metrics.height();
    return QSize(int(std::lround(width * baseX / 4)), int(std::lround(height * baseY / 8)));
}

void SettingsDialog::Build(const zun::SettingValues& values) {
    // There is one Control for each form field, with the same index, so values, controls and the
    // index of a failed check all match up.
    controls.resize(form.fields.size());

    auto* outer = new QHBoxLayout(this);
    auto* body = new QVBoxLayout;
    outer->addLayout(body, 1);

    if (form.heading) body->addWidget(new QLabel(FromEngine(form.heading), this));

    auto* bodyGrid = new QGridLayout;
    bodyGrid->setHorizontalSpacing(8);
    bodyGrid->setVerticalSpacing(6);
    body->addLayout(bodyGrid);
    body->addStretch(1);

    Grid main{bodyGrid, 0, {}};
    // The heads sit over the field columns (grid columns 1 and 4) in grid row 0, and every row of
    // fields moves down by one.
    if (form.columnHeads) {
        for (int c = 0; c < 2; c++) {
            auto* head = new QLabel(FromEngine(form.columnHeads[c]), this);
            QFont bold = head->font();
            bold.setBold(true);
            head->setFont(bold);
            bodyGrid->addWidget(head, 0, c * kGridColumnsPerColumn + 1);
        }
        main.firstRow = 1;
    }

    // Consecutive controls of one group share its box, which takes a whole
    // row of the body.
    Grid groupGrid;
    QGroupBox* groupBox = nullptr;
    const char* groupName = nullptr;
    for (int i = 0; i < ControlCount(); i++) {
        const zun::SettingField& s = form.fields[size_t(i)];
        controls[size_t(i)].setting = &s;
        if (!s.group) {
            groupName = nullptr;
            Place(i, main);
            continue;
        }
        // A box is made whenever the group name differs from that of the field just before.
        if (!SameGroup(s.group, groupName)) {
            groupName = s.group;
            groupBox = new QGroupBox(FromEngine(s.group), this);
            auto* layout = new QGridLayout(groupBox);
            layout->setHorizontalSpacing(8);
            layout->setVerticalSpacing(6);
            groupGrid = Grid{layout, 0, {}};
            // A new box goes below the lowest row any column has used. With nextRow {2, 4} it
            // takes row 4 (grid row firstRow + 8) and spans every column, and every column then
            // goes on at row 5. When no column exists yet, one is made.
            int row = 0;
            for (int r : main.nextRow) row = std::max(row, r);
            bodyGrid->addWidget(groupBox, main.firstRow + 2 * row, 0, 1, -1);
            std::fill(main.nextRow.begin(), main.nextRow.end(), row + 1);
            if (main.nextRow.empty()) main.nextRow.push_back(row + 1);
        }
        controls[size_t(i)].group = groupBox;
        Place(i, groupGrid);
    }

    // Every column of fields takes its share of the width.
    for (int c = 0; c < bodyGrid->columnCount(); c += kGridColumnsPerColumn) bodyGrid->setColumnStretch(c + 1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // Cancel is not an auto-default button, so Enter in a field ends on OK.
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    // Plain words read cleaner than the style's stock pictures.
    for (QAbstractButton* button : buttons->buttons()) button->setIcon(QIcon());
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    auto* side = new QVBoxLayout;
    side->addWidget(buttons);
    side->addStretch(1);
    outer->addLayout(side);

    for (int i = 0; i < ControlCount(); i++) {
        // A field with no value given starts from an empty string.
        SetValue(i, i < int(values.size()) ? values[size_t(i)] : std::string());
        WatchExpression(i);
    }
    // The focus goes to the first control that has a field; fixed text has none.
    for (int i = 0; i < ControlCount(); i++)
        if (QWidget* f = Field(i)) {
            f->setFocus(Qt::OtherFocusReason);
            break;
        }
    // The form's size in dialog units, but never smaller than the layout needs.
    resize(DialogUnits(form.width, form.height).expandedTo(sizeHint()));
}

void SettingsDialog::Place(int index, Grid& grid) {
    Control& c = controls[size_t(index)];
    const zun::SettingField& s = *c.setting;
    QWidget* box = c.group ? c.group : static_cast<QWidget*>(this);
    const int column = std::max(s.column, 0);
    if (int(grid.nextRow.size()) <= column) grid.nextRow.resize(size_t(column + 1), 0);
    // A negative column falls back to 0, and a negative row to the next free row of that column,
    // so a form may place its fields itself or let them stack.
    const int row = s.row >= 0 ? s.row : grid.nextRow[size_t(column)];
    // Two grid rows a row of controls: the controls, and under a field the
    // line that says what is wrong with its expression (hidden while
    // nothing is).
    auto gridRow = [&](int r) { return grid.firstRow + 2 * r; };
    // The controls of column 1 take grid columns 3 (label), 4 (field) and 5 (suffix or button).
    const int base = column * kGridColumnsPerColumn;
    const QString label = FromEngine(s.label);
    int rowsUsed = 1;

    auto addLabel = [&](QWidget* buddy, int r, int col, int span) {
        if (label.isEmpty()) return;
        c.label = new QLabel(label, box);
        c.label->setBuddy(buddy);
        grid.layout->addWidget(c.label, gridRow(r), col, 1, span);
    };
    auto addProblemLine = [&](int r, int col, int span) {
        c.problem = new QLabel(box);
        c.problem->setWordWrap(true);
        QPalette palette = c.problem->palette();
        palette.setColor(QPalette::WindowText, ProblemTextColor(palette));
        c.problem->setPalette(palette);
        c.problem->hide();
        grid.layout->addWidget(c.problem, gridRow(r) + 1, col, 1, span);
    };

    switch (s.kind) {
        case zun::SettingField::kText:
        case zun::SettingField::kNumber:
        case zun::SettingField::kInteger:
        case zun::SettingField::kFile:
            // A multi-line field spans all three grid columns. Its label, if any, takes the row
            // above, so the field uses two rows of its column. Only a text field gets a character
            // limit.
            if (s.multiLine) {
                c.tall = new ExpressionTextEdit(s.kind == zun::SettingField::kText ? s.maxChars : 0, box);
                c.tall->setMinimumHeight(QFontMetrics(c.tall->font()).lineSpacing() * kTallFieldLines +
                                         2 * c.tall->frameWidth() + 8);
                int fieldRow = row;
                if (!label.isEmpty()) {
                    addLabel(c.tall, row, base, kGridColumnsPerColumn);
                    fieldRow = row + 1;
                    rowsUsed = 2;
                }
                grid.layout->addWidget(c.tall, gridRow(fieldRow), base, 1, kGridColumnsPerColumn);
                // The tall field's row stretches, so any extra height of the dialog goes to it.
                grid.layout->setRowStretch(gridRow(fieldRow), 1);
                addProblemLine(fieldRow, base, kGridColumnsPerColumn);
                break;
            }
            c.line = new QLineEdit(box);
            // Only text and file fields get a character limit, and any kind that asks for it is
            // held to digits only. A number field without digitsOnly takes any typing.
            if (s.kind == zun::SettingField::kText || s.kind == zun::SettingField::kFile || s.digitsOnly)
                c.line->setValidator(new TypingLimit(c.line, s.kind == zun::SettingField::kText || s.kind == zun::SettingField::kFile
                                                                 ? s.maxChars
                                                                 : 0,
                                                     s.digitsOnly));
            addLabel(c.line, row, base, 1);
            grid.layout->addWidget(c.line, gridRow(row), base + 1);
            if (s.kind == zun::SettingField::kFile) {
                c.changeFile = new QPushButton(QStringLiteral("Change File..."), box);
                c.changeFile->setAutoDefault(false);
                connect(c.changeFile, &QPushButton::clicked, this, [this, index] { ChangeFile(index); });
                grid.layout->addWidget(c.changeFile, gridRow(row), base + 2);
            } else if (s.suffix) {
                grid.layout->addWidget(new QLabel(FromEngine(s.suffix), box), gridRow(row), base + 2);
            }
            // The reason line sits under the field and the column after it, not under the label.
            addProblemLine(row, base + 1, 2);
            break;
        case zun::SettingField::kRadio: {
            c.radios = new QButtonGroup(this);
            auto* buttons = new QGridLayout;
            buttons->setHorizontalSpacing(12);
            // Each button's id is its choice's index, and Text and SetText pass that index. With
            // five choices perRow is 3: buttons 0-2 go on row 0 and buttons 3-4 on row 1.
            for (int k = 0; k < s.choiceCount; k++) {
                auto* button = new QRadioButton(FromEngine(s.choices[k].label), box);
                c.radios->addButton(button, k);
                const int perRow = s.choiceCount <= kRadiosPerRow ? s.choiceCount : kRadiosPerRow;
                buttons->addWidget(button, k / perRow, k % perRow);
            }
            // The radios span the whole grid row from column 0 and get no label of their own.
            grid.layout->addLayout(buttons, gridRow(row), 0, 1, -1);
            break;
        }
        case zun::SettingField::kList:
            c.list = new QComboBox(box);
            for (int k = 0; k < s.choiceCount; k++) c.list->addItem(FromEngine(s.choices[k].label));
            addLabel(c.list, row, base, 1);
            grid.layout->addWidget(c.list, gridRow(row), base + 1);
            break;
        case zun::SettingField::kCheck:
            c.check = new QCheckBox(label, box);
            grid.layout->addWidget(c.check, gridRow(row), base + 1, 1, 2);
            break;
        case zun::SettingField::kStatic:
            c.fixed = new QLabel(label, box);
            grid.layout->addWidget(c.fixed, gridRow(row), base + 1);
            break;
    }
    // Taking the max means a field placed explicitly at an earlier row never moves the column's
    // next free row back.
    grid.nextRow[size_t(column)] = std::max(grid.nextRow[size_t(column)], row + rowsUsed);
}

QWidget* SettingsDialog::Field(int control) const {
    if (control < 0 || control >= ControlCount()) return nullptr;
    const Control& c = controls[size_t(control)];
    if (c.line) return c.line;
    if (c.tall) return c.tall;
    if (c.list) return c.list;
    if (c.check) return c.check;
    // For radios the field to focus is the checked button, or else the first one.
    if (c.radios) {
        QAbstractButton* checked = c.radios->checkedButton();
        return checked ? checked : c.radios->button(0);
    }
    return nullptr;
}

QWidget* SettingsDialog::LabelWidget(int control) const {
    if (control < 0 || control >= ControlCount()) return nullptr;
    const Control& c = controls[size_t(control)];
    if (c.label) return c.label;
    if (c.check) return c.check;
    // Radios use their group box as the label; radios outside a group have none.
    if (c.radios) return c.group;
    return nullptr;
}

QPushButton* SettingsDialog::ChangeFileButton(int control) const {
    if (control < 0 || control >= ControlCount()) return nullptr;
    return controls[size_t(control)].changeFile;
}

QLabel* SettingsDialog::ProblemLabel(int control) const {
    if (control < 0 || control >= ControlCount()) return nullptr;
    const Control& c = controls[size_t(control)];
    // Only expression fields have a reason line, and only when the dialog has a module to check
    // against.
    return c.setting && c.setting->expression && module ? c.problem : nullptr;
}

QString SettingsDialog::Text(int control) const {
    const Control& c = controls[size_t(control)];
    if (c.line) return c.line->text();
    if (c.tall) return c.tall->Text();
    // With no button checked, checkedId gives -1, so the value reads "-1"; an empty list likewise
    // gives "-1".
    if (c.radios) return QString::number(c.radios->checkedId());
    if (c.list) return QString::number(c.list->currentIndex());
    if (c.check) return c.check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

void SettingsDialog::SetText(int control, const QString& text) {
    Control& c = controls[size_t(control)];
    if (c.line) {
        // setText is not held to the typing limit, so a longer stored text
        // shows whole and is refused on OK instead of being cut silently.
        c.line->setText(text);
        // A long path shows its end, the file's name; the whole of it is in
        // the tooltip.
        const bool file = c.setting->kind == zun::SettingField::kFile;
        c.line->setCursorPosition(file ? int(text.size()) : 0);
        if (file) c.line->setToolTip(text);
    } else if (c.tall) {
        c.tall->SetText(text);
    } else if (c.radios) {
        // A value that is not a number reads as 0, so "" checks the first button. When no button
        // has the value, the checked one is cleared with exclusivity lifted for the call, because
        // an exclusive group never lets its checked button be cleared.
        QAbstractButton* button = c.radios->button(text.toInt());
        if (button) {
            button->setChecked(true);
        } else if (QAbstractButton* set = c.radios->checkedButton()) {
            // No button for this value: none is set.
            c.radios->setExclusive(false);
            set->setChecked(false);
            c.radios->setExclusive(true);
        }
    } else if (c.list) {
        c.list->setCurrentIndex(text.toInt());
    } else if (c.check) {
        // Only "1" after trimming checks the box; "true" or "2" leave it clear.
        c.check->setChecked(text.trimmed() == QLatin1String("1"));
    }
}

zun::SettingValues SettingsDialog::Values() const {
    zun::SettingValues values;
    for (int i = 0; i < ControlCount(); i++) values.push_back(Text(i).toStdString());
    return values;
}

void SettingsDialog::SetValue(int control, const std::string& value) {
    if (control >= 0 && control < ControlCount()) SetText(control, FromEngine(value));
}

void SettingsDialog::WatchExpression(int index) {
    Control& c = controls[size_t(index)];
    // Only line and tall fields get a reason line. The first check runs at once, so an expression
    // that was stored wrong is marked as soon as the dialog opens.
    if (!module || !c.setting->expression || !c.problem) return;
    if (c.line) connect(c.line, &QLineEdit::textChanged, this, [this, index] { ShowProblem(index); });
    if (c.tall) connect(c.tall, &QPlainTextEdit::textChanged, this, [this, index] { ShowProblem(index); });
    ShowProblem(index);
}

void SettingsDialog::ShowProblem(int index) {
    Control& c = controls[size_t(index)];
    QWidget* field = c.line ? static_cast<QWidget*>(c.line) : static_cast<QWidget*>(c.tall);
    if (!field || !c.problem) return;
    const QString problem = ExpressionProblem(*document, *module, Text(index));
    const bool marked = !problem.isEmpty();
    // If neither the mark nor the reason changed, nothing is done, so typing that keeps the same
    // reason does not lay the dialog out again at each key. The "problem" property carries the
    // mark from one call to the next.
    if (marked == field->property("problem").toBool() && c.problem->text() == problem) return;
    c.problem->setText(problem);
    c.problem->setVisible(marked);
    if (marked) MakeRoomFor(c.problem);
    field->setProperty("problem", marked);
    field->setToolTip(problem);
    QPalette palette = field->palette();
    // The field's ground comes from the dialog's palette, so its text, in the
    // palette's text colour, stays readable under a dark one too.
    palette.setColor(QPalette::Base, marked ? ProblemFieldColor(QWidget::palette()) : QWidget::palette().color(QPalette::Base));
    field->setPalette(palette);
}

void SettingsDialog::MakeRoomFor(QLabel* label) {
    // A layout gives a wrapped label the height of one line unless told: the
    // reason would be cut mid-word and the row under it covered. The label
    // asks for the height of its text at its width, and the dialog grows to
    // hold it.
    if (!layout()) return;
    // The old minimum is cleared and the layout activated, so the label's width comes from the
    // layout and not from its previous height.
    label->setMinimumHeight(0);
    layout()->activate();
    // A label not yet laid out may have no width; with a one-line width of 800, a quarter of that,
    // 200, is used instead.
    const int width = std::max(label->width(), label->sizeHint().width() / 4);
    label->setMinimumHeight(label->heightForWidth(width));
    layout()->activate();
    // The dialog only ever grows here.
    resize(size().expandedTo(minimumSizeHint()));
}

// A resize only ever raises a reason line's minimum height, so widening the dialog afterwards
// leaves the extra room in place.
void SettingsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A narrower dialog wraps a reason onto more lines.
    for (Control& c : controls)
        if (c.problem && !c.problem->isHidden() && c.problem->minimumHeight() < c.problem->heightForWidth(c.problem->width()))
            c.problem->setMinimumHeight(c.problem->heightForWidth(c.problem->width()));
}

void SettingsDialog::ChangeFile(int index) {
    const zun::SettingField& s = *controls[size_t(index)].setting;
    if (!s.chooser || !filePicker) return;
    // The other controls keep what was typed: only the name changes.
    const QString chosen = filePicker(*s.chooser, Text(index));
    // A cancelled chooser leaves the field as it was.
    if (chosen.isEmpty()) return;
    SetText(index, StoredFileName(*s.chooser, chosen, documentPath));
}

void SettingsDialog::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    box.exec();
}

void SettingsDialog::accept() {
    // Every value is checked in dialog order; the first failure keeps the
    // dialog open with the focus in its field.
    const zun::SettingsCheck check = zun::CheckSettings(form, Values());
    // check.control is the index of the failing field, so Field can find it directly.
    if (!check.Passed()) {
        ShowMessage(FromEngine(check.message));
        if (QWidget* field = Field(check.control)) {
            field->setFocus(Qt::OtherFocusReason);
            // All of the text is selected, so that typing replaces the refused value.
            if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
            if (auto* tall = qobject_cast<QPlainTextEdit*>(field)) tall->selectAll();
        }
        return;
    }
    QDialog::accept();
}
