// Starts a program on a kernel faked by umockdev with simulated loggers plugged into it, so the
// road real loggers take (udev, hidraw, a USB-serial bridge's tty) can be seen without one.
//
//   umockdev-wrapper quillmere-fake-kernel [--delay SECONDS] PROGRAM [ARGUMENTS...]
//
// PROGRAM runs as a child on the same faked kernel. After the delay (3 s) a USB logger (a
// Wexa477Q on a hidraw node) and a serial logger (a Nerin-34 behind a CH340 bridge on
// /dev/ttyUSB0) are plugged in. Typing "u" and Enter pulls them out, "p" and Enter plugs them in
// again; the program's exit ends everything.
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "Simulation.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModelChain.h"
#include "umockdev/FakeKernel.h"

namespace {

constexpr int kReadings = 240;

class Loggers {
  public:
    explicit Loggers(FakeKernel& kernel) : kernel_(kernel) {}

    void plug() {
        if (usbId_ || serialId_) return;
        const auto route = UsbModelChain::routeTo(QStringLiteral("Wexa477Q"));
        if (route) {
            usb_ = Simulation::usbLogger(QStringLiteral("Wexa477Q"), kReadings);
            usbId_ = kernel_.plugHid(QStringLiteral("1-2"), route->vid, route->pid, usb_);
            std::cerr << "plugged in: Wexa477Q on " << kernel_.device(*usbId_).devnode.toStdString()
                      << "\n";
        }
        serial_ = std::make_unique<ComLoggerSimulator>(61);
        QString error;
        if (!serial_->start(&error)) {
            std::cerr << "no serial logger: " << error.toStdString() << "\n";
            serial_.reset();
            return;
        }
        serial_->setReadings(ComLoggerSimulator::sampleReadings(kReadings, true),
                             QDateTime::currentDateTime().addSecs(-300LL * kReadings));
        serial_->setClock(QDateTime::currentDateTime());
        // The program runs in another process and leaves alone a port that some other process
        // holds open: the simulator must not keep the line's program side open itself.
        serial_->releaseSlave();
        serialId_ = kernel_.plugSerialBridge(QStringLiteral("1-3"), 0x1A86, 0x7523, serial_.get());
        std::cerr << "plugged in: Nerin-34 behind a CH340 bridge on "
                  << kernel_.device(*serialId_).devnode.toStdString() << "\n";
    }

    void unplug() {
        if (usbId_) kernel_.unplug(*usbId_);
        if (serialId_) kernel_.unplug(*serialId_);
        if (usbId_ || serialId_) std::cerr << "pulled out\n";
        usbId_.reset();
        serialId_.reset();
        serial_.reset();
        usb_.reset();
    }

  private:
    FakeKernel& kernel_;
    std::shared_ptr<UsbLoggerSimulator> usb_;
    std::unique_ptr<ComLoggerSimulator> serial_;
    std::optional<int> usbId_;
    std::optional<int> serialId_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int delaySeconds = 3;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--delay")) {
        delaySeconds = arguments.at(1).toInt();
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty()) {
        std::cerr << "usage: umockdev-wrapper quillmere-fake-kernel [--delay SECONDS] PROGRAM "
                     "[ARGUMENTS...]\n";
        return 2;
    }
    if (!FakeKernel::isActive()) {
        std::cerr << "run this through umockdev-wrapper\n";
        return 2;
    }

    FakeKernel kernel;
    Loggers loggers(kernel);

    // The child sees the testbed: it inherits the preload library and UMOCKDEV_DIR, and must
    // not attach the in-process simulated loggers instead.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUILLMERE_SIMULATE"));
    environment.remove(QStringLiteral("QUILLMERE_SERIAL_PORTS"));
    environment.insert(QStringLiteral("UMOCKDEV_DIR"), kernel.rootDir());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    int exitCode = 0;
    QObject::connect(&program, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus) {
        exitCode = code;
        app.quit();
    });
    QObject::connect(&program, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError) {
        if (program.state() != QProcess::NotRunning) return;
        std::cerr << "cannot start " << arguments.first().toStdString() << "\n";
        exitCode = 127;
        app.quit();
    });

    QTimer::singleShot(delaySeconds * 1000, &app, [&] { loggers.plug(); });

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            return;
        }
        if (line == "u") loggers.unplug();
        if (line == "p") loggers.plug();
    });

    program.start(arguments.first(), arguments.mid(1));
    const int result = app.exec();
    loggers.unplug();
    return exitCode ? exitCode : result;
}
