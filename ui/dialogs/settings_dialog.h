// The modal settings dialog of a module kind, drawn from the kind's
// declared form: its title and size, each control's label, kind of value
// and limits, the layout hints (group boxes, two columns, text after a
// field, tall expression fields) and the file choosers. OK checks the
// values in dialog order and stays open on the first failure.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "zun/document.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class ExpressionTextEdit;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `values` as the document reads them. `module` of `document`, when
    // given, checks its expression texts while they are typed.
    // `documentPath` ("" for an untitled document) is where chosen file
    // names are made relative to.
    SettingsDialog(const zun::SettingsForm& form, const zun::SettingValues& values, zun::Document* document,
                   zun::Module* module, const QString& documentPath, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The values the controls hold now, in dialog order.
    zun::SettingValues Values() const;
    void SetValue(int control, const std::string& value);

    // The widget of a control that takes the focus (the line edit, the list,
    // the check box, the first radio button); none for a fixed text.
    QWidget* Field(int control) const;
    // The widget that shows a control's label: a label, a group box or the
    // check box itself; none for an unlabelled field.
    QWidget* LabelWidget(int control) const;
    // The "Change File..." button of a file control; none for other kinds.
    QPushButton* ChangeFileButton(int control) const;
    // The line under an expression field that says what is wrong with it;
    // none for other controls.
    QLabel* ProblemLabel(int control) const;
    int ControlCount() const { return int(controls.size()); }

    // The file chooser: given the chooser data and the current name, the
    // chosen full path, or "" when cancelled. Tests put a stand-in here.
    using FilePicker = std::function<QString(const zun::FileChooser& chooser, const QString& currentName)>;
    void SetFilePicker(FilePicker picker) { filePicker = std::move(picker); }

    // The dialog's size in dialog units as pixels of its font.
    QSize DialogUnits(int width, int height) const;

public slots:
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Control {
        const zun::SettingField* setting = nullptr;
        QLabel* label = nullptr;
        QLineEdit* line = nullptr;
        ExpressionTextEdit* tall = nullptr;
        QButtonGroup* radios = nullptr;
        QWidget* group = nullptr;
        QComboBox* list = nullptr;
        QCheckBox* check = nullptr;
        QLabel* fixed = nullptr;
        QPushButton* changeFile = nullptr;
        QLabel* problem = nullptr;
    };
    // A grid the controls are placed in: the dialog's body or a group box.
    struct Grid {
        QGridLayout* layout = nullptr;
        int firstRow = 0;
        std::vector<int> nextRow;  // per column of controls
    };

    void Build(const zun::SettingValues& values);
    void Place(int index, Grid& grid);
    QString Text(int control) const;
    void SetText(int control, const QString& text);
    void WatchExpression(int index);
    void ShowProblem(int index);
    void MakeRoomFor(QLabel* label);
    void ChangeFile(int index);
    void ShowMessage(const QString& text);

    // The dialog's own copy: its controls point at the fields.
    const zun::SettingsForm form;
    zun::Document* document;
    zun::Module* module;
    QString documentPath;
    std::vector<Control> controls;
    FilePicker filePicker;
};
