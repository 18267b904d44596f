#include <QApplication>

#include "MainWindow.h"

int main(int argc, char** argv) {
    QApplication::setOrganizationName("Varnholt");
    QApplication::setApplicationName("Quillmere");
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
