#include "controller/common/ToolbarRules.h"

#include <QStringList>

ToolbarRules::State ToolbarRules::compute(const Input& input) {
    State state;
    if (input.hasTabItem && input.isLoggerTab) {
        state.exportData = input.exportData;
        state.save = input.save;
        state.filter = input.filter;
        state.readData = input.readData;
        state.sign = input.sign;
        state.stopLogging = input.stopLogging;
        state.sendMail = input.sendMail;
        state.shadowData = input.shadowData;

        // Quick reset: these models cannot be reset at all; serial loggers follow their tab;
        // the models with a status byte only while they are not recording.
        static const QStringList kNoReset{"DavOn 3", "DavOn 3WVX", "TinyUSB"};
        static const QStringList kStatusModels{"KIV-3", "Nerin-34", "KIV-3m", "Nerin-8+"};
        bool format = !kNoReset.contains(input.deviceName);
        if (input.isSerial) format = input.format;
        if (kStatusModels.contains(input.deviceName)) {
            const int recording = input.isSerial ? 1 : 7;
            format = input.deviceStatus.value_or(0) != recording;
        }
        state.format = format;
    }
    state.close = input.hasTabItem && !state.readData;
    return state;
}
