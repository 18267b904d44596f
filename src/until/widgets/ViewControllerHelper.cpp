#include "until/widgets/ViewControllerHelper.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/LocalizedStringManager.h"
#include "base/StringHelper.h"
#include "until/widgets/SheetQueue.h"

namespace {

QString translated(const QString& text) {
    return LocalizedStringManager::sharedInstance().localizedString(text);
}

ViewControllerHelper::AlertPresenter& presenterSlot() {
    static ViewControllerHelper::AlertPresenter presenter;
    return presenter;
}

// The program's outermost window over `controller`: a notice must not go with a sheet or a
// progress window it happened to be shown over.
QWidget* topWindow(QWidget* controller) {
    QWidget* window = controller ? controller->window() : nullptr;
    while (window && window->parentWidget()) window = window->parentWidget()->window();
    return window;
}

// Set on a notice that a newer one of its name replaces.
const char* const kNoticeReplaced = "noticeReplaced";

// Whether a notice was answered with its button (a click, Return, Escape) or replaced: until
// then nothing closes it.
bool answered(const QMessageBox* box) {
    return box->clickedButton() || box->property(kNoticeReplaced).toBool();
}

// Keeps a notice open until it is answered: a close request that does not come from its button
// (the window system's, another window's, the program's) is refused, and a notice hidden by
// anything but its answer opens again once the hiding is over.
class NoticeKeeper : public QObject {
  public:
    explicit NoticeKeeper(QMessageBox* box) : QObject(box), box_(box) {
        box->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_ || answered(box_)) return false;
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            QTimer::singleShot(0, this, [this] {
                if (!answered(box_) && !box_->isVisible()) box_->open();
            });
        }
        return false;
    }

  private:
    QMessageBox* box_;
};

// The default presenter: a window-modal message box on the controller's window, opened without
// blocking; the response is the button's position counted from 1000. A notice (a named request)
// opens over the program's top window and is kept open until it is answered.
void presentMessageBox(const ViewControllerHelper::AlertRequest& request,
                       ViewControllerHelper::CompletionHandler respond) {
    const bool notice = !request.name.isEmpty();
    QWidget* parent = notice               ? topWindow(request.controller)
                      : request.controller ? request.controller->window()
                                           : nullptr;
    if (notice && parent) {
        // The newer notice about the same thing takes the place of the older one.
        for (QMessageBox* older :
             parent->findChildren<QMessageBox*>(request.name, Qt::FindDirectChildrenOnly)) {
            if (answered(older)) continue;  // on its way out already
            older->setProperty(kNoticeReplaced, true);
            older->done(QDialog::Rejected);
        }
    }
    auto* box = new QMessageBox(parent);
    // A notice's button is the one way to close it: its frame offers no close button.
    if (notice)
        box->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    switch (request.kind) {
        case ViewControllerHelper::AlertKind::Information:
            box->setIcon(QMessageBox::Information);
            break;
        case ViewControllerHelper::AlertKind::Question:
            box->setIcon(QMessageBox::Question);
            break;
        case ViewControllerHelper::AlertKind::Warning:
            box->setIcon(QMessageBox::Warning);
            break;
    }
    if (!request.name.isEmpty()) box->setObjectName(request.name);
    // The title bar carries the caller's title too: an untitled box would show whatever the
    // window manager puts there instead.
    box->setWindowTitle(request.title);
    box->setText(request.title);
    box->setInformativeText(request.message);
    // The box is as wide as its text needs: a short sentence stays on one line in every
    // language, a long one wraps at a readable width.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1280;
    // Window managers draw titles bold in the title-bar font; a short message ("Saved.") must
    // not make the box so narrow that its title bar cuts the title.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int titleWidth =
        ViewControllerHelper::windowTitleWidth(QFontMetrics(titleFont), request.title, screenWidth);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setMinimumWidth(
            std::max(titleWidth, ViewControllerHelper::messageTextWidth(
                                     label->fontMetrics(), request.message, screenWidth)));
    }
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setMinimumWidth(ViewControllerHelper::messageTextWidth(label->fontMetrics(),
                                                                      request.title, screenWidth));
    }
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        buttons.append(box->addButton(request.buttons.at(i),
                                      i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.isEmpty()) {
        box->setDefaultButton(
            buttons.at(std::clamp<qsizetype>(request.defaultButton, 0, buttons.size() - 1)));
        box->setEscapeButton(buttons.last());
    }
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (notice) {
        new NoticeKeeper(box);
        // Hidden without its answer it stays, to be opened again; answered, it goes.
        QObject::connect(box, &QDialog::finished, box, [box] {
            if (answered(box)) box->deleteLater();
        });
    } else {
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    QObject::connect(box, &QDialog::finished, box, [box, buttons, respond, notice](int) {
        if (notice && !answered(box)) return;
        qsizetype index = buttons.indexOf(qobject_cast<QPushButton*>(box->clickedButton()));
        // Closed without a button (window closed): the same as the escape button.
        if (index < 0) index = buttons.size() - 1;
        if (respond) respond(ViewControllerHelper::FirstButtonReturn + static_cast<int>(index));
    });
    // One box at a time over a window, and none while the user types in another program.
    SheetQueue::whenFree(parent, box, [box] {
        box->open();
        SheetQueue::takeKeyboardOnceShown(box);
    });
}

void present(QWidget* controller, const QString& title, const QString& msg,
             const QStringList& buttons, ViewControllerHelper::CompletionHandler handler,
             ViewControllerHelper::AlertKind kind = ViewControllerHelper::AlertKind::Information,
             int defaultButton = 0, const QString& name = QString()) {
    const ViewControllerHelper::AlertRequest request{controller, title,         msg, buttons,
                                                     kind,       defaultButton, name};
    const auto& presenter = presenterSlot();
    if (presenter) {
        presenter(request, std::move(handler));
    } else {
        presentMessageBox(request, std::move(handler));
    }
}

void translateHeaders(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QVariant title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole);
        if (title.typeId() != QMetaType::QString) continue;  // numbered sections have no title
        const QString text = title.toString();
        if (!text.isEmpty()) model->setHeaderData(column, Qt::Horizontal, translated(text));
    }
}

void translateTabs(QTabWidget* tabs) {
    for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, translated(tabs->tabText(i)));
}

void translateTree(QWidget* view);

// Translates one widget of a tree and, for containers, what lies inside it.
void translateWidget(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (!label->text().isEmpty()) label->setText(translated(label->text()));
        return;
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        // A field's content is the user's or the logger's value, even when it happens to equal
        // a table key; only its hint is interface text.
        if (!field->placeholderText().isEmpty()) {
            field->setPlaceholderText(translated(field->placeholderText()));
        }
        return;
    }
    if (qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget)) {
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (!button->text().isEmpty()) button->setText(translated(button->text()));
        return;
    }
    if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
        if (popUp->isEditable()) return;  // its text is a value, not a choice of ours
        for (int i = 0; i < popUp->count(); ++i) {
            const QString text = popUp->itemText(i);
            if (!text.isEmpty()) popUp->setItemText(i, translated(text));
        }
        return;
    }
    if (qobject_cast<QTableView*>(widget) || qobject_cast<QTreeView*>(widget)) {
        translateHeaders(static_cast<QAbstractItemView*>(widget));
        return;
    }
    if (qobject_cast<QAbstractItemView*>(widget)) return;  // lists: content only
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        translateTabs(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (QWidget* page = tabs->widget(i)) translateWidget(page);
        }
        return;
    }
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < bar->count(); ++i) bar->setTabText(i, translated(bar->tabText(i)));
        return;
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) box->setTitle(translated(box->title()));
    translateTree(widget);
}

void translateTree(QWidget* view) {
    // A copy of the list: setting texts may create or drop internal children of a widget.
    const QObjectList children = view->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) translateWidget(widget);
    }
}

bool isTextField(QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget)) return true;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // An image label is not a text field.
        return label->pixmap().isNull() && !label->movie() && label->picture().isNull();
    }
    return false;
}

}  // namespace

void ViewControllerHelper::setAlertPresenter(AlertPresenter presenter) {
    presenterSlot() = std::move(presenter);
}

QPushButton* ViewControllerHelper::commandButton(QWidget* parent, const char* objectName,
                                                 const char* title) {
    auto* button = new QPushButton(QString::fromUtf8(title), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

QScrollArea* ViewControllerHelper::fillWithScrollArea(QWidget* view) {
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scrollView = new QScrollArea(view);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setWidgetResizable(true);
    scrollView->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scrollView);
    return scrollView;
}

void ViewControllerHelper::localized(QWidget* controller) {
    if (!controller) return;
    const LocalizedStringManager& manager = LocalizedStringManager::sharedInstance();
    if (controller->isWindow()) {
        controller->window()->setWindowTitle(manager.localizedString(controller->windowTitle()));
    }
    if (manager.languageZh()) return;
    controller->setWindowTitle(manager.localizedString(controller->windowTitle()));
    if (auto* tabs = qobject_cast<QTabWidget*>(controller)) {
        // A tab controller's pages are screens of their own that translate themselves.
        translateTabs(tabs);
        return;
    }
    localizedSubView(controller);
}

void ViewControllerHelper::localizedSubView(QWidget* view) {
    if (view) translateTree(view);
}

void ViewControllerHelper::showAlert(QWidget* controller, const QString& msg) {
    showAlert(controller, localizedString("提示"), msg);
}

void ViewControllerHelper::showAlert(QWidget* controller, const QString& title,
                                     const QString& msg) {
    showAlert(controller, title, msg, CompletionHandler());
}

void ViewControllerHelper::showAlert(QWidget* controller, const QString& msg,
                                     CompletionHandler handler) {
    showAlert(controller, localizedString("提示"), msg, std::move(handler));
}

void ViewControllerHelper::showAlert(QWidget* controller, const QString& title, const QString& msg,
                                     CompletionHandler handler) {
    present(controller, title, msg, {localizedString("确定")}, std::move(handler));
}

void ViewControllerHelper::showNotice(QWidget* controller, const QString& name,
                                      const QString& title, const QString& msg) {
    present(controller, title, msg, {localizedString("确定")}, CompletionHandler(),
            AlertKind::Warning, 0, name);
}

void ViewControllerHelper::showConfirmAlert(QWidget* controller, const QString& title,
                                            const QString& msg, CompletionHandler handler) {
    present(controller, title, msg, {localizedString("确定"), localizedString("取消")},
            std::move(handler), AlertKind::Question);
}

void ViewControllerHelper::showDestructiveConfirmAlert(QWidget* controller, const QString& title,
                                                       const QString& msg,
                                                       CompletionHandler handler) {
    present(controller, title, msg, {localizedString("确定"), localizedString("取消")},
            std::move(handler), AlertKind::Warning, 1);
}

void ViewControllerHelper::showWarning(QWidget* controller, const QString& title,
                                       const QString& msg, CompletionHandler handler) {
    present(controller, title, msg, {localizedString("确定")}, std::move(handler),
            AlertKind::Warning);
}

int ViewControllerHelper::messageTextWidth(const QFontMetrics& metrics, const QString& text,
                                           int screenWidth) {
    // The widest line, measured whole; a little room keeps the label's own rounding from
    // breaking it.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    widest += metrics.averageCharWidth();
    // Longer texts wrap at about 70 characters, and never wider than half the screen.
    const int readable = metrics.averageCharWidth() * 70;
    const int limit = std::max(metrics.averageCharWidth() * 20,
                               std::min(readable, std::max(screenWidth / 2, 200)));
    return std::min(widest, limit);
}

int ViewControllerHelper::windowTitleWidth(const QFontMetrics& titleMetrics, const QString& title,
                                           int screenWidth) {
    if (title.isEmpty()) return 0;
    // Beside the title the frame draws the window's icon and its buttons (minimise, maximise,
    // close), each about as wide as the title bar is high, with some padding.
    const int frameRoom = titleMetrics.height() * 6;
    return std::min(titleMetrics.horizontalAdvance(title) + frameRoom, std::max(screenWidth, 200));
}

void ViewControllerHelper::textFieldNullValue(QWidget* controller, const QString& text) {
    findTextField(controller, text);
}

void ViewControllerHelper::findTextField(QWidget* view, const QString& text) {
    if (!view) return;
    const QObjectList children = view->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow()) continue;
        if (isTextField(widget)) {
            if (auto* field = qobject_cast<QLineEdit*>(widget)) {
                if (field->text().isEmpty()) field->setText(text);
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                if (label->text().isEmpty()) label->setText(text);
            }
        } else if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                   qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                   qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QLabel*>(widget)) {
            continue;  // their inner editors belong to them
        } else {
            findTextField(widget, text);
        }
    }
}
