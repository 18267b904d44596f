// The bare Qt window the program's start-up is measured against: a QMainWindow with a label,
// built with the program's compiler and flags, opened maximized like the program's window. With
// QUILLMERE_EXIT_AFTER_SHOWN set it ends right after its first paint, exactly as the program does
// (src/ExitAfterFirstPaint.cpp).
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {
class ExitAfterFirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            painted_ = true;
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                ::_exit(0);
            });
        }
        return false;
    }

  private:
    bool painted_ = false;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("QUILLMERE_EXIT_AFTER_SHOWN"))
        app.installEventFilter(new ExitAfterFirstPaint(&app));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setCentralWidget(new QLabel(QStringLiteral("A bare Qt window"), &window));
    // Sized and maximized as the program's main window opens: both paint the same area, with a
    // window manager or without one.
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    window.resize(available.width() * 4 / 5, available.height() * 4 / 5);
    window.showMaximized();
    return app.exec();
}
