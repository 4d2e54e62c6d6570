// zun: the window program.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Zun");
    QApplication::setApplicationName("Zun");
    QLabel placeholder("Zun");
    placeholder.show();
    return QApplication::exec();
}
