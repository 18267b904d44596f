#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/TestWait.h"

// Widget tests that let a command open Qt's own file dialog (offscreen there is no native one)
// and answer it as a user does: a name typed and Return, a name typed and the dialog's accept
// button, a double-click on the file in the list, or Escape. Whatever the command does with the
// dialog's answer is then the program's own code, signals and all.
namespace real_file_dialog {

enum class Pick { ReturnInName, AcceptButton, DoubleClick, Escape };

inline const char* pickName(Pick how) {
    switch (how) {
        case Pick::ReturnInName:
            return "name and Return";
        case Pick::AcceptButton:
            return "name and accept button";
        case Pick::DoubleClick:
            return "double-click";
        case Pick::Escape:
            return "Escape";
    }
    return "";
}

// The file dialog on screen now, if any.
inline QFileDialog* visibleFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Waits for a file dialog to show; null when none came before the hang deadline.
inline QFileDialog* shownFileDialog() {
    if (!QTest::qWaitFor([] { return visibleFileDialog() != nullptr; }, test_wait::kHangMs))
        return nullptr;
    return visibleFileDialog();
}

// The view that lists the files (the dialog shows either a list or a detail view).
inline QAbstractItemView* fileView(QFileDialog* dialog) {
    for (const char* name : {"treeView", "listView"}) {
        auto* view = dialog->findChild<QAbstractItemView*>(QLatin1String(name));
        if (view && view->isVisible()) return view;
    }
    return nullptr;
}

inline QPushButton* acceptButton(QFileDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box) return nullptr;
    return box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open);
}

// Answers `dialog` with `path` the way `how` says. False (and the dialog left alone) when the
// dialog is not Qt's own or the file never showed in its list.
inline bool pick(QFileDialog* dialog, const QString& path, Pick how) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    switch (how) {
        case Pick::ReturnInName:
            name->setFocus();
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
            return true;
        case Pick::AcceptButton: {
            name->setText(path);
            QPushButton* button = acceptButton(dialog);
            if (!button || !button->isEnabled()) return false;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
        case Pick::DoubleClick: {
            const QFileInfo file(path);
            dialog->setDirectory(file.absolutePath());
            QAbstractItemView* view = fileView(dialog);
            if (!view) return false;
            // The folder is listed in the background; the file's row comes when it is read.
            QModelIndex row;
            const auto listed = [&] {
                QAbstractItemModel* model = view->model();
                const QModelIndex root = view->rootIndex();
                for (int r = 0; model && r < model->rowCount(root); ++r) {
                    const QModelIndex index = model->index(r, 0, root);
                    if (index.data().toString() == file.fileName()) {
                        row = index;
                        return true;
                    }
                }
                return false;
            };
            if (!QTest::qWaitFor(listed, test_wait::kHangMs)) return false;
            view->scrollTo(row);
            const QPoint at = view->visualRect(row).center();
            // A double-click is a click and a second press that the system calls a double-click.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            return true;
        }
        case Pick::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            return true;
    }
    return false;
}

// For commands that wait inside the dialog (QFileDialog::exec and the static get… functions):
// answers the first file dialog that shows while this object lives. `picked` tells afterwards
// whether it was answered; a dialog that could not be answered is closed, so the test does not
// hang in it.
class PickWhenShown {
  public:
    PickWhenShown(QString path, Pick how) : path_(std::move(path)), how_(how) {
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
        timer_->start();
    }
    bool picked() const { return picked_; }
    bool shown() const { return shown_; }
    // The dialog it answered (null once it is deleted).
    QFileDialog* dialog() const { return dialog_.data(); }

  private:
    void poll() {
        QFileDialog* dialog = visibleFileDialog();
        if (!dialog) return;
        timer_->stop();
        shown_ = true;
        dialog_ = dialog;
        picked_ = pick(dialog, path_, how_);
        if (!picked_ && dialog_ && dialog_->isVisible()) dialog_->reject();
    }

    QString path_;
    Pick how_;
    std::unique_ptr<QTimer> timer_;
    QPointer<QFileDialog> dialog_;
    bool shown_ = false;
    bool picked_ = false;
};

}  // namespace real_file_dialog
