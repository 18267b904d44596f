#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class ComLoggerSimulator;
class DeviceMonitor;
class UsbLoggerSimulator;

// Simulated loggers, so that the whole road (plug-in, tab, read, views) can be seen and tested
// without hardware. QUILLMERE_SIMULATE names the loggers, comma separated:
//   usb     one USB logger (in-process HID simulator, reached through the simulated HID bus)
//   serial  one serial logger (a simulator on a pseudo-terminal, opened through termios)
//   usb-failing  the USB logger, whose readings never arrive intact (every read of them fails)
// e.g. QUILLMERE_SIMULATE=usb,serial. Each holds a few hundred readings and answers with short
// pauses; the USB logger takes a firmware upload, with a pause of
// QUILLMERE_SIMULATE_FIRMWARE_BLOCK_MS milliseconds after each block (none unless set). The
// loggers are plugged in through the hot-plug monitor's injected event source and
// QUILLMERE_SERIAL_PORTS, exactly where real ones would be reported.
class Simulation {
  public:
    // The kinds named in QUILLMERE_SIMULATE ("usb", "usb-failing", "serial"); unknown names are
    // dropped.
    static QStringList kindsFromEnvironment();

    explicit Simulation(QStringList kinds, int readings = 240);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Prepares the loggers and plugs them in on `monitor`. Call before the monitor starts: the
    // serial port is announced through QUILLMERE_SERIAL_PORTS, which the monitor reads when it
    // starts. NO, with the reason, when a logger could not be set up (the others still are).
    bool start(DeviceMonitor& monitor, QString* error = nullptr);

    // A USB logger of the model class `className` (reached through its chain entry, with its
    // family's model code), holding `readings` readings every five minutes up to now with the
    // statistics it keeps over them. Null for a class the identification chain cannot reach.
    static std::shared_ptr<UsbLoggerSimulator> usbLogger(const QString& className, int readings);

    // The simulated USB logger once started (null before, or when "usb" was not asked for).
    const std::shared_ptr<UsbLoggerSimulator>& usbSimulator() const { return usb_; }

    // Pulls the simulated USB logger (index 0) out, as unplugging the cable would.
    void unplugUsb(DeviceMonitor& monitor);

    // The simulated loggers' USB location ids (what the main window sees).
    uint32_t usbLocation() const { return usbLocation_; }
    QString serialPort() const;

    static constexpr char kUsbPath[] = "simulated-hid:0";
    static constexpr char kUsbSyspath[] = "/simulated/usb/0";
    static constexpr uint32_t kUsbLocation = 0x00510000u;

  private:
    bool startUsb(DeviceMonitor& monitor, QString* error);
    bool startSerial(QString* error);

    QStringList kinds_;
    int readings_;
    std::shared_ptr<UsbLoggerSimulator> usb_;
    std::unique_ptr<ComLoggerSimulator> serial_;
    uint32_t usbLocation_ = 0;
};
