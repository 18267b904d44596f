#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/usb/DeviceConfigViewController.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComModels.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModels.h"

// Loggers of every model behind their simulators, each with its configuration screen as the tab
// shows it, holding settings drawn at random from what users of such loggers set: for tests that
// drive the configuration screens as the program runs them (load, template import, save).
namespace config_screen_fixture {

using Rng = std::mt19937;
using Kind = ConfigurationScreen::Kind;

int between(Rng& rng, int low, int high);
bool coin(Rng& rng);
// 1 to `maxLength` letters, digits, blanks, dashes and points, no blank at either end.
std::string words(Rng& rng, int maxLength);

// What a USB logger of `model` holds, and what a serial one does. A USB logger's zone lies on
// either side of UTC; its start is by button, delayed or scheduled (some days ahead).
usbfixture::UsbConfigFields usbFields(Rng& rng, const UsbModelTraits& model);
ComLoggerSimulator::Settings comSettings(Rng& rng, const ComModelTraits& model);

// The names of the serial simulator's settings that differ.
QStringList comDifferences(const ComLoggerSimulator::Settings& a,
                           const ComLoggerSimulator::Settings& b);

// One logger of one model behind its simulator, and its configuration screen.
struct Logger {
    QString model;
    Kind kind = Kind::Usb;
    // USB
    std::shared_ptr<UsbLoggerSimulator> usbSimulator;
    std::vector<uint8_t> block;
    // serial
    std::unique_ptr<ComLoggerSimulator> comSimulator;
    ComLoggerSimulator::Settings settings;

    std::shared_ptr<Device> device;
    std::unique_ptr<DeviceConfigViewController> usbScreen;
    std::unique_ptr<ComDeviceConfigViewController> comScreen;

    ConfigurationScreen& screen();
    // The logger as it was made, read again, and shown as after a read.
    bool reset();
    // The configuration screen's template commands.
    void exportTemplate();
    void importTemplate();
};

// A logger of the model holding `fields` (USB) or `settings` (serial), read, with its screen; null
// when it could not be opened.
std::unique_ptr<Logger> openUsb(const UsbModelTraits& model, usbfixture::UsbConfigFields fields);
std::unique_ptr<Logger> openCom(const ComModelTraits& model,
                                const ComLoggerSimulator::Settings& settings);
// The same with random settings.
std::unique_ptr<Logger> openUsb(const UsbModelTraits& model, Rng& rng);
std::unique_ptr<Logger> openCom(const ComModelTraits& model, Rng& rng);
// One logger of every model: the USB models, then the serial ones.
std::vector<std::unique_ptr<Logger>> openAll(Rng& rng);

}  // namespace config_screen_fixture
