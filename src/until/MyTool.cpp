/*
 * One shared instance answers whether the interface is dark, from the application palette's window
 * colour: lightness 40 counts as dark, 200 does not.
 */
#include "until/MyTool.h"

#include <QGuiApplication>
#include <QPalette>

MyTool& MyTool::sharedSingleton() {
    static MyTool instance;  // thread-safe one-time initialisation
    return instance;
}

bool MyTool::isDarkMode() const {
    return isDarkPalette(QGuiApplication::palette());
}

bool MyTool::isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}
