#pragma once

#include <QCoreApplication>
#include <QString>

#include "BenchLogger.h"
#include "ViewController.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"

// The main window's tab area with one tab of `loggers` loggers of a real model, each of
// `readings` readings, shown and drawn, as a read opened from the history (or imported) stands.
struct BenchTabWindow {
    ViewController controller;
    MultiDeviceTabViewController* tab = nullptr;

    BenchTabWindow(int loggers, int readings) {
        controller.resize(1200, 800);
        controller.show();
        tab = new MultiDeviceTabViewController(&controller);
        DeviceBaseTabViewController::DeviceList list;
        for (int i = 0; i < loggers; ++i) list.push_back(BenchLogger::ofRealModel(i, readings));
        tab->setDeviceList(list);
        controller.setCurrentIndex(controller.addTab(tab, QStringLiteral("bench")));
        tab->loadViewIfNeeded();
        controller.setToolbarEnabled();
        controller.grab();
    }

    // Every page of the tab shown once (the chart's series built), as a user looks through a
    // read before exporting it.
    void viewEveryPage() {
        for (int page = 0; page < tab->count(); ++page) {
            tab->setCurrentIndex(page);
            controller.grab();
        }
        tab->setCurrentIndex(0);
    }

    // What the window's event loop sees to before the user's next action: the window painted
    // into its surface (the figures are then the command's, not the window's first paint).
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};
