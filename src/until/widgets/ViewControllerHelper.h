#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFontMetrics;
class QPushButton;
class QScrollArea;
class QWidget;

// Interface helpers every screen uses; "controller" is the screen's top widget.
class ViewControllerHelper {
  public:
    // Responses handed to alert handlers: the first button ("确定") and the second ("取消").
    static constexpr int FirstButtonReturn = 1000;
    static constexpr int SecondButtonReturn = 1001;

    using CompletionHandler = std::function<void(int response)>;

    // The look of an alert: a plain message, a question before an action, or a failure.
    enum class AlertKind { Information, Question, Warning };

    // What an alert presenter is asked to show; buttons are already translated.
    struct AlertRequest {
        QWidget* controller = nullptr;
        QString title;
        QString message;
        QStringList buttons;
        AlertKind kind = AlertKind::Information;
        // The button that Enter presses (an index into `buttons`).
        int defaultButton = 0;
        // A notice's name (showNotice), by which it can be taken back; empty for other alerts.
        QString name;
    };
    // Shows the alert and eventually calls `respond` once with the response code. The default
    // presenter opens a window-modal QMessageBox sheet without blocking.
    using AlertPresenter = std::function<void(const AlertRequest&, CompletionHandler respond)>;
    // Replaces the presenter (tests answer automatically); an empty function restores the default.
    static void setAlertPresenter(AlertPresenter presenter);

    // Translates the controller's window title (also in Chinese, when it is a top-level window)
    // and its widget tree.
    static void localized(QWidget* controller);
    // Translates the labels, buttons, tab names, box titles and table headers of one widget
    // tree. The content of editable fields is never changed.
    static void localizedSubView(QWidget* view);
    // A window's command button: named for tests and translation, and never the default button,
    // so Enter in a field of the window does not press it.
    static QPushButton* commandButton(QWidget* parent, const char* objectName, const char* title);
    // A frameless scroll area named "scrollView" that fills `view` edge to edge; the caller
    // puts its page into it.
    static QScrollArea* fillWithScrollArea(QWidget* view);

    static void showAlert(QWidget* controller, const QString& msg);
    static void showAlert(QWidget* controller, const QString& title, const QString& msg);
    static void showAlert(QWidget* controller, const QString& msg, CompletionHandler handler);
    static void showAlert(QWidget* controller, const QString& title, const QString& msg,
                          CompletionHandler handler);
    // Two buttons, "确定" (1000) and "取消" (1001), as a question; Enter answers "确定".
    static void showConfirmAlert(QWidget* controller, const QString& title, const QString& msg,
                                 CompletionHandler handler);
    // The same for an action that cannot be undone (stop logging, quick reset, deleting): a
    // warning whose default button is "取消", so that Enter does not destroy anything.
    static void showDestructiveConfirmAlert(QWidget* controller, const QString& title,
                                            const QString& msg, CompletionHandler handler);
    // A one-button message about how something ended that the user did not watch to its end (a
    // read that failed, a port that could not be identified), with the warning look. It stays
    // until the user answers it with its button (a click, Return or Escape): no other window,
    // no later event of the program and no request of the window system closes it, and one that
    // anything else hides opens again. It opens over the program's top window of `controller`,
    // never over a sheet or a progress window that may go before it is answered. `name` says
    // what it is about (one logger's reads, one port): a newer notice of the same name over the
    // same window takes the place of one still open; notices of other names are left alone.
    static void showNotice(QWidget* controller, const QString& name, const QString& title,
                           const QString& msg);
    // A one-button message about a failure, with the warning look.
    static void showWarning(QWidget* controller, const QString& title, const QString& msg,
                            CompletionHandler handler = {});
    // The width a message box gives a text: its widest line whole, up to a readable limit
    // (about 70 characters, at most half of a screen `screenWidth` wide), where it wraps.
    static int messageTextWidth(const QFontMetrics& metrics, const QString& text, int screenWidth);
    // The width a window titled `title` needs so the title bar shows the whole title: the title
    // in the title-bar font plus room for the frame's icon and buttons; never wider than the
    // screen, 0 without a title.
    static int windowTitleWidth(const QFontMetrics& titleMetrics, const QString& title,
                                int screenWidth);

    // Puts `text` into every empty text field of the controller's tree.
    static void textFieldNullValue(QWidget* controller, const QString& text);
    static void findTextField(QWidget* view, const QString& text);
};
