#include "controller/common/tabs/ToolbarRules.h"

#include "base/StringHelper.h"

std::optional<QString> ToolbarRules::writeRefusal(bool connected, bool configDecoded) {
    if (!connected) return QString::fromUtf8(translatable("设备已断开连接"));
    if (!configDecoded) return QString::fromUtf8(translatable("无法读取记录仪的参数设置"));
    return std::nullopt;
}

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

        // Quick reset: some models cannot be reset at all, whatever their tab says; the models
        // with a status byte only while they are not recording; the others always, a serial
        // logger as its tab answers.
        bool format = false;
        switch (input.rules.quickReset) {
            case ModelRules::QuickReset::never:
                format = false;
                break;
            case ModelRules::QuickReset::whileNotRecording:
                format = input.deviceStatus.value_or(0) != (input.isSerial ? 1 : 7);
                break;
            case ModelRules::QuickReset::allowed:
                format = !input.isSerial || input.format;
                break;
        }
        // Neither command may reach a logger that is gone or whose settings are not known:
        // quick reset writes the settings the program holds, stop logging addresses the
        // station they name.
        if (input.isLiveLogger) {
            const std::optional<QString> refusal =
                writeRefusal(input.connected, input.configDecoded);
            if (refusal) {
                state.formatReason = state.stopLoggingReason = *refusal;
                format = false;
                state.stopLogging = false;
            }
        } else {
            // Saved and imported reads have no connection to write through.
            format = false;
        }
        state.format = format;
    }
    state.close = input.hasTabItem && !state.readData;
    // A logger that answered but could not be identified is found only by asking its port
    // again: the command is the user's way to do so, also with no tab to read.
    state.readData = state.readData || input.portsToProbeAgain;
    return state;
}
