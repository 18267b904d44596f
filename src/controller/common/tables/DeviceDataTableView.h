#pragma once

#include <QDateTime>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class Device;
class QLabel;
class QTableView;
class RecordTableModel;

// One logger's record table: a caption "<model>(<serial>)" above a table of its readings
// (number, time, temperature, humidity), coloured by the logger's first alarm limits, with the
// tagged readings highlighted. The table is a model/view table whose cells are computed when
// drawn. The humidity column is hidden for loggers without humidity.
//
// The widget is 420 wide in the strip of DeviceDataViewController, which places tables every 400:
// its right 20 are an empty margin that the next table covers.
class DeviceDataTableView : public QWidget {
    Q_OBJECT
  public:
    explicit DeviceDataTableView(QWidget* parent = nullptr);
    ~DeviceDataTableView() override;

    void setDevice(std::shared_ptr<Device> device);
    std::shared_ptr<Device> device() const;

    // (Re)fills the table from the logger; called once after the table gets its logger.
    void setupView();
    // Keeps only the readings inside the range (both ends included) and reloads.
    void filterData(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);
    // Shows all readings again.
    void cancelFilter();
    // Draws the table again (date texts in the user's current date pattern).
    void reloadData();
    // The appearance changed: draws the table again in the new look.
    void darkModeChanged();

    QLabel* DeviceName() const { return DeviceName_; }
    QTableView* tableView() const { return tableView_; }
    RecordTableModel* model() const { return model_; }
    // The temperature and humidity columns.
    static constexpr int TempCol = 2;
    static constexpr int humiCol = 3;

    // Widths of the number and time columns for a font: the widest text each can hold, so that
    // no time is cut at a large font or in a long date pattern.
    static int snColumnWidth(const QFontMetrics& metrics);
    static int timeColumnWidth(const QFontMetrics& metrics);
    static constexpr int kCellPadding = 14;
    // The width the table needs for its font and titles: whole times, and value columns at least
    // as wide as the longest word of their titles (a title wraps only between words).
    int preferredWidth() const;
    // The pieces of a title between the places where a line may break (spaces, and between
    // Chinese characters).
    static QStringList unbreakablePieces(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateHeaderHeight();
    void sizeColumns();

    QLabel* DeviceName_ = nullptr;
    QTableView* tableView_ = nullptr;
    RecordTableModel* model_ = nullptr;
};
