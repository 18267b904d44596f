#include "controller/common/tabs/TabWarmUp.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "until/widgets/AfterFirstPaint.h"

void TabWarmUp::afterFirstPaint(QWidget* window) {
    const QPointer<QWidget> watched(window);
    AfterFirstPaint::run(window, [watched] {
        if (!watched) return;
        // Never on screen and never enabled: no window of its own, nothing that could take the
        // keyboard, nothing a user could see or reach.
        auto tab = std::make_shared<MultiDeviceTabViewController>();
        tab->setAttribute(Qt::WA_DontShowOnScreen);
        tab->setEnabled(false);
        tab->resize(watched->size());
        tab->show();
        // The tab goes with the second step, or with the window should the window go first.
        QTimer::singleShot(0, watched.data(), [tab] {
            QImage picture(tab->size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            tab->render(&picture);
        });
    });
}
